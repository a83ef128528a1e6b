#include "orlune/chat_client/chat_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chat_client/scripted_reader.h"

namespace orlune::chat_client {
namespace {

using namespace std::chrono_literals;
using testing::ReaderAttempt;
using testing::ReaderStep;
using testing::ScriptedReaderFactory;
using Steps = std::vector<ReaderStep>;

constexpr ChatWorkerTimings kFast{1ms, 20ms, 1ms};
constexpr auto kPatience = 10s;  // only reached when something is broken

// One event as one line: "status <text>", "log <text>" (a message that is not
// spoken), "say <text> // <speech text>", "error <text>" or "stopped".
std::string describe(const WorkerEvent& event) {
    switch (event.kind) {
        case WorkerEventKind::status:
            return "status " + event.text + (event.speak ? " (spoken!)" : "");
        case WorkerEventKind::message:
            return event.speak ? "say " + event.text + " // " + event.speech_text
                               : "log " + event.text + (event.speech_text.empty() ? "" : " //?");
        case WorkerEventKind::error:
            return "error " + event.text + (event.speak ? " (spoken!)" : "");
        case WorkerEventKind::stopped:
            return event.text.empty() && !event.speak ? "stopped" : "stopped with content";
    }
    return "unknown kind";
}

// Drains the queue the way the main window does, keeping every event.
class EventLog {
public:
    explicit EventLog(std::shared_ptr<ChatEventQueue> queue) : queue_(std::move(queue)) {}

    // Waits until an event described as `wanted` has arrived.
    bool wait_for(const std::string& wanted) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            while (auto event = queue_->try_take()) {
                lines_.push_back(describe(*event));
                if (lines_.back() == wanted) {
                    return true;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::shared_ptr<ChatEventQueue> queue_;
    std::vector<std::string> lines_;
};

ChatItem item(std::string author, std::string message, std::string elapsed) {
    ChatItem chat_item;
    chat_item.author = ChatAuthor{std::move(author)};
    chat_item.message = std::move(message);
    chat_item.elapsedTime = std::move(elapsed);
    return chat_item;
}

ReaderStep batch(std::vector<ChatItem> items, bool stop_worker_first = false) {
    return ReaderStep{ReaderStep::Kind::batch, std::move(items), {}, stop_worker_first};
}
ReaderStep batch_without_items() {
    return ReaderStep{ReaderStep::Kind::batch, std::nullopt, {}, false};
}
ReaderStep failure(std::string error) {
    return ReaderStep{ReaderStep::Kind::fail, std::nullopt, std::move(error), false};
}
ReaderStep wait_for_terminate() {
    return ReaderStep{ReaderStep::Kind::wait_for_terminate, std::nullopt, {}, false};
}

const std::string kConnecting = "status Connecting to livestream chat...";
const std::string kConnected = "status Connected. Waiting for chat messages...";
const std::string kReconnected = "status Reconnected. Waiting for chat messages...";
const std::string kLostText = "Chat connection lost. Reconnecting in 10 seconds...";
const std::string kStopped = "status Stopped.";

std::vector<std::string> retry_notice(const std::string& error) {
    const std::string text = "Chat reader error: " + error + ". Retrying in 10 seconds...";
    return {"status " + text, "log [System] " + text};
}

struct WorkerCase {
    const char* name;
    std::vector<ReaderAttempt> attempts;
    // The event after which the test calls stop(); empty: the script stops
    // the worker itself.
    std::string stop_after;
    std::vector<std::string> expected;
};

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> pieces) {
    std::vector<std::string> out;
    for (const auto& piece : pieces) {
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

std::vector<WorkerCase> worker_cases() {
    const ChatItem ann = item("Ann", "hello", "1:02");
    const ChatItem bob = item("Bob", "hi there", " 1:05 ");
    const std::string say_ann = "say [1:02] Ann: hello // Ann: hello";
    const std::string say_bob = "say [1:05] Bob: hi there // Bob: hi there";
    return {
        {"normal run, items in order, empty batches send nothing",
         {{std::nullopt, Steps{batch({ann}), batch_without_items(), batch({}), batch({bob}),
                               wait_for_terminate()}}},
         say_bob,
         {kConnecting, kConnected, say_ann, say_bob, kStopped, "stopped"}},
        {"lost connection, then a reader that dies at once, then reconnected",
         {{std::nullopt, Steps{batch({ann})}},
          {std::nullopt, Steps{}},
          {std::nullopt, Steps{batch({bob}), wait_for_terminate()}}},
         say_bob,
         {kConnecting, kConnected, say_ann, "status " + kLostText, "log [System] " + kLostText,
          kReconnected, "status " + kLostText, "log [System] " + kLostText, kReconnected, say_bob,
          kStopped, "stopped"}},
        {"failing creations, then success reports Connected, a failing get retries",
         {{std::string("stream not found"), {}},
          {std::string(""), {}},
          {std::nullopt, Steps{batch({ann}), failure("lost it"), batch({bob})}},
          {std::nullopt, Steps{wait_for_terminate()}}},
         kReconnected,
         join({{kConnecting},
               retry_notice("stream not found"),
               retry_notice(""),
               {kConnected, say_ann},
               retry_notice("lost it"),
               {kReconnected, kStopped, "stopped"}})},
        {"stop while a batch is turned into events drops the whole batch",
         {{std::nullopt, Steps{batch({ann}), batch({bob, ann}, true), batch({bob})}}},
         "",
         {kConnecting, kConnected, say_ann, kStopped, "stopped"}},
        {"stop between creation and storing the handle still ends the reader",
         {{std::nullopt, Steps{batch({ann})}, true}},
         "",
         {kConnecting, kConnected, kStopped, "stopped"}},
        {"failing terminate is ignored",
         {{std::nullopt, Steps{wait_for_terminate()}, false, true}},
         kConnected,
         {kConnecting, kConnected, kStopped, "stopped"}},
    };
}

TEST(ChatWorker, PlaysEveryEventSequenceAndEndsWithStopped) {
    for (const WorkerCase& c : worker_cases()) {
        SCOPED_TRACE(c.name);
        auto queue = std::make_shared<ChatEventQueue>();
        auto script = std::make_shared<ScriptedReaderFactory>(c.attempts);
        ChatWorker worker("AbCdEfGhI_-", queue, script->factory(), kFast);
        script->set_stop_worker([&worker] { worker.stop(); });
        EventLog log(queue);
        worker.start();
        if (!c.stop_after.empty()) {
            ASSERT_TRUE(log.wait_for(c.stop_after));
            worker.stop();
        }
        ASSERT_TRUE(log.wait_for("stopped"));
        EXPECT_EQ(log.lines(), c.expected);

        std::this_thread::sleep_for(5ms);  // nothing may follow "stopped"
        EXPECT_FALSE(queue->try_take().has_value());
        for (const std::string& id : script->video_ids()) {
            EXPECT_EQ(id, "AbCdEfGhI_-");
        }
        for (const auto& reader : script->readers()) {
            EXPECT_GE(reader->terminate_calls(), 1) << "a reader outlived its worker";
        }
    }
}

TEST(ChatWorker, WithoutReaderReportsUnavailableAndStops) {
    auto queue = std::make_shared<ChatEventQueue>();
    ChatWorker worker("AbCdEfGhI_-", queue, LiveChatReaderFactory{}, kFast);
    EventLog log(queue);
    worker.start();
    ASSERT_TRUE(log.wait_for("stopped"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "error " + std::string(READER_UNAVAILABLE_TEXT), "stopped"}));
    EXPECT_NE(READER_UNAVAILABLE_TEXT.find("not installed"), std::string_view::npos);
}

TEST(ChatWorker, StopBeforeTheFirstAttemptNeverCreatesAReader) {
    auto queue = std::make_shared<ChatEventQueue>();
    auto script = std::make_shared<ScriptedReaderFactory>(std::vector<ReaderAttempt>{});
    ChatWorker worker("AbCdEfGhI_-", queue, script->factory(), kFast);
    worker.stop();
    worker.start();
    EventLog log(queue);
    ASSERT_TRUE(log.wait_for("stopped"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{kConnecting, kStopped, "stopped"}));
    EXPECT_TRUE(script->video_ids().empty());
}

TEST(ChatWorker, StopDuringTheReconnectWaitEndsWithinAboutOneStep) {
    auto queue = std::make_shared<ChatEventQueue>();
    auto script = std::make_shared<ScriptedReaderFactory>(
        std::vector<ReaderAttempt>{{std::string("offline"), {}}});
    const ChatWorkerTimings slow_reconnect{1ms, 60s, 20ms};
    ChatWorker worker("AbCdEfGhI_-", queue, script->factory(), slow_reconnect);
    EventLog log(queue);
    worker.start();
    ASSERT_TRUE(log.wait_for(retry_notice("offline")[1]));
    const auto stop_time = std::chrono::steady_clock::now();
    worker.stop();
    ASSERT_TRUE(log.wait_for("stopped"));
    // One 20 ms step plus generous room for slow sanitizer builds.
    EXPECT_LT(std::chrono::steady_clock::now() - stop_time, 1s);
    EXPECT_EQ(log.lines().end()[-2], kStopped);
    EXPECT_EQ(script->video_ids().size(), 1u);
}

TEST(ChatWorker, BatchWithoutItemsIsStillFollowedByThePollPause) {
    auto queue = std::make_shared<ChatEventQueue>();
    auto script = std::make_shared<ScriptedReaderFactory>(std::vector<ReaderAttempt>{
        {std::nullopt, Steps{batch_without_items(), batch_without_items(), wait_for_terminate()}}});
    const ChatWorkerTimings timings{40ms, 20ms, 1ms};
    ChatWorker worker("AbCdEfGhI_-", queue, script->factory(), timings);
    EventLog log(queue);
    worker.start();
    ASSERT_TRUE(log.wait_for(kConnected));
    while (script->readers().empty() || script->readers()[0]->get_times().size() < 3) {
        std::this_thread::sleep_for(1ms);
    }
    worker.stop();
    ASSERT_TRUE(log.wait_for("stopped"));
    const auto times = script->readers()[0]->get_times();
    EXPECT_GE(times[1] - times[0], 40ms);
    EXPECT_GE(times[2] - times[1], 40ms);
}

TEST(ChatWorker, QueueAndStateOutliveTheWindowUntilTheWorkerEnds) {
    auto queue = std::make_shared<ChatEventQueue>();
    auto script = std::make_shared<ScriptedReaderFactory>(
        std::vector<ReaderAttempt>{{std::nullopt, Steps{wait_for_terminate()}}});
    auto worker = std::make_unique<ChatWorker>("AbCdEfGhI_-", queue, script->factory(), kFast);
    const std::weak_ptr<ChatEventQueue> watched = queue;
    worker->start();
    ASSERT_TRUE(EventLog(queue).wait_for(kConnected));
    // The window stops, then lets go of everything at once, as when it closes.
    worker->stop();
    worker.reset();
    queue.reset();
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!watched.expired() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(watched.expired()) << "the finished worker still holds the queue";
}

}  // namespace
}  // namespace orlune::chat_client
