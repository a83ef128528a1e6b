// SPDX-License-Identifier: MIT
#include "orlune/chat_client/chat_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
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

// A single stream, since no target is given. The live_stream cases for this link reuse its id,
// which makes their second attempt the same stream and not a new one.
const StreamLink STREAM{ChatSite::youtube, "AbCdEfGhI_-"};
// The first three values are the pause after a batch, the wait before a reconnection and the step
// at which that wait looks for a stop. The tests below that set their own timings rely on this
// order.
constexpr ChatWorkerTimings FAST{1ms, 20ms, 1ms, 30ms};
// Followed as a channel: when one stream ends, the worker goes on to wait for the next instead of
// finishing.
const StreamLink CHANNEL{ChatSite::youtube, "@streamer", StreamTarget::channel};
constexpr auto PATIENCE = 10s;  // only reached when something is broken

// One event as one line: "status <text>", "log <text>" (a message that is not
// spoken), "say <text> // <speech text>" (with " #<item id>/<channel id>"
// when it has ids), "error <text>", "removed <item id>/<channel id>" or
// "stopped".
std::string describe(const WorkerEvent& event) {
    // There is no default label, so a compiler can warn when a new kind is added and not
    // described. The return after the switch covers a value outside the enumeration.
    switch (event.kind) {
        case WorkerEventKind::status:
            // Flags that should not be set are written into the line. An expected "status ..."
            // therefore also checks that the status is not spoken, and a surplus flag shows up as
            // a text difference.
            return "status " + event.text + (event.speak ? " (spoken!)" : "");
        case WorkerEventKind::message: {
            // A chat line carries the message it was formatted from; a notice none.
            const bool carries_its_message =
                event.chat_message &&
                format_chat_message(*event.chat_message, false) == event.speech_text;
            // The conditional picks one of two whole strings. Ids add a suffix if either is
            // present, so a message with only a channel id ends in " #/UCbob". A spoken line must
            // match the message it carries, while a silent one must carry neither speech text nor
            // message.
            return event.speak ? "say " + event.text + " // " + event.speech_text +
                                     (event.item_id.empty() && event.author_channel_id.empty()
                                          ? ""
                                          : " #" + event.item_id + "/" + event.author_channel_id) +
                                     (carries_its_message ? "" : " (without its message!)")
                               : "log " + event.text + (event.speech_text.empty() ? "" : " //?") +
                                     (event.chat_message ? " (with a message!)" : "");
        }
        case WorkerEventKind::error:
            return "error " + event.text + (event.speak ? " (spoken!)" : "");
        case WorkerEventKind::stopped:
            // The final event must be empty. Left-over text or a speak flag changes the
            // description, and then no wait for "stopped" succeeds.
            return event.text.empty() && !event.speak ? "stopped" : "stopped with content";
        case WorkerEventKind::removal:
            // The slash stays even when one id is empty: "removed id-0/" removes one message and
            // "removed /UCcy" the messages of one author.
            return "removed " + event.item_id + "/" + event.author_channel_id +
                   (event.text.empty() && !event.speak ? "" : " with content");
        case WorkerEventKind::state:
            // These events are meant to be spoken, so here a missing flag is marked. The speech
            // text is added only when it is set, that is, when the words heard are shorter than
            // those shown.
            return "hear " + event.text +
                   (event.speech_text.empty() ? "" : " // " + event.speech_text) +
                   (event.speak ? "" : " (silent!)") +
                   (event.chat_message ? " (with a message!)" : "");
    }
    return "unknown kind";
}

// Drains the queue the way the main window does, keeping every event.
class EventLog {
public:
    // Shares ownership, so events can still be read after the test and the worker have let go of
    // the queue. Tests that watch the queue's lifetime must count this owner.
    explicit EventLog(std::shared_ptr<ChatEventQueue> queue) : _queue(std::move(queue)) {}

    // Waits until an event described as `wanted` has arrived.
    bool wait_for(const std::string& wanted) {
        // Only events still in the queue are looked at. One that an earlier call took is not
        // matched again, so successive waits must follow the order in which the events arrive.
        const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
        while (std::chrono::steady_clock::now() < deadline) {
            // Takes everything available before sleeping, but stops at the wanted event. Later
            // events stay in the queue for the next wait or for a test that reads them directly.
            while (auto event = _queue->try_take()) {
                _lines.push_back(describe(*event));
                if (_lines.back() == wanted) {
                    return true;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        // What arrived before the deadline stays in the list.
        return false;
    }

    // Holds only what wait_for has taken so far, so the full sequence can be compared only after
    // waiting for "stopped".
    const std::vector<std::string>& lines() const { return _lines; }

private:
    std::shared_ptr<ChatEventQueue> _queue;
    std::vector<std::string> _lines;
};

// Leaves the kind and the ids at their defaults, so describe adds no id suffix. Messages that need
// one go through with_ids.
ChatMessage item(std::string author, std::string text, std::string elapsed) {
    return ChatMessage{
        .author = std::move(author), .text = std::move(text), .elapsed_time = std::move(elapsed)};
}

// The messages and the removals travel in one batch, which lets a case check their order. The flag
// lets the script stop the worker at this batch, a moment the test's own thread could not hit
// reliably.
ReaderStep batch(std::vector<ChatMessage> messages, bool stop_worker_first = false,
                 std::vector<ChatRemoval> removals = {}) {
    return ReaderStep{ReaderStep::Kind::batch,
                      ChatBatch{std::move(messages), std::move(removals)},
                      {},
                      stop_worker_first};
}
// Takes and returns the message by value, so the same ann or bob can appear with and without ids.
ChatMessage with_ids(ChatMessage message, std::string id, std::string channel_id) {
    message.id = std::move(id);
    message.author_channel_id = std::move(channel_id);
    return message;
}

// A step that makes the reader's get fail with this text, unlike an attempt's own error, which
// makes the creation fail.
ReaderStep failure(std::string error) {
    return ReaderStep{ReaderStep::Kind::fail, {}, std::move(error), false};
}
// Stands last in a script to keep the connection open. Without it the script would run out and the
// worker would reconnect before the test stops it.
ReaderStep wait_for_terminate() {
    return ReaderStep{ReaderStep::Kind::wait_for_terminate, {}, {}, false};
}

// These are whole described lines, prefix included, so they can be compared with the log and
// passed to wait_for as they are.
const std::string CONNECTING = "status Connecting to livestream chat...";
const std::string CONNECTED = "status Connected. Waiting for chat messages...";
const std::string RECONNECTED = "status Reconnected. Waiting for chat messages...";
// The ten seconds are fixed wording. They do not follow the timings, which is why the text is the
// same when a test waits only 20 ms.
const std::string LOST_TEXT = "Chat connection lost. Reconnecting in 10 seconds...";
const std::string STOPPED = "status Stopped.";
const std::string READING = "hear Reading the chat of the stream";
// Must stay below LOST_TEXT: the strings are built at start-up in the order they are defined in
// this file.
const std::string HEAR_LOST = "hear " + LOST_TEXT + " // Chat connection lost, reconnecting";
const std::string BACK = "hear Chat connection is back";
const std::string ENDED = "hear The stream has ended";

std::string retry_text(const std::string& error) {
    // An empty error is put in unchanged and gives "Chat reader error: . Retrying in 10
    // seconds...", which one of the cases expects.
    return "Chat reader error: " + error + ". Retrying in 10 seconds...";
}
// The first failure of a series: its status, and the line heard (the error
// itself before any chat was read, the loss after).
std::vector<std::string> retry_notice(const std::string& error, bool was_reading) {
    // The status comes first and the heard line second; the reconnect-wait test picks the second
    // by its index. Later failures of the same series repeat only the status, so they use
    // retry_text alone.
    return {"status " + retry_text(error), "hear " + retry_text(error) + " // " +
                                               (was_reading ? "Chat connection lost, reconnecting"
                                                            : "Chat reader error: " + error)};
}

ReaderAttempt not_live(std::string text) {
    // The text is passed on as the status itself, without the "Chat reader error" wording, because
    // the kind of failure says that nothing is broken.
    ReaderAttempt attempt{std::move(text), {}};
    attempt.failure = ReaderAttempt::Failure::not_live;
    return attempt;
}
ReaderAttempt live_stream(std::string video_id, std::string title, Steps steps, bool ends) {
    // No error means that the creation succeeds. The title ends up in the line heard, as in
    // "Reading the chat of First". An attempt that follows nothing by name gives the plain "chat
    // of the stream" instead.
    ReaderAttempt attempt{std::nullopt, std::move(steps)};
    attempt.followed = {std::move(video_id), std::move(title), "Streamer"};
    attempt.stream_ends = ends;
    return attempt;
}

struct WorkerCase {
    const char* name;
    // Used up in order, one for each time the worker asks for a reader, so a script needs an entry
    // for every reconnection it causes.
    std::vector<ReaderAttempt> attempts;
    // The event after which the test calls stop(); empty: the script stops
    // the worker itself.
    std::string stop_after;
    // The complete sequence from the first event to "stopped". A surplus event fails the case just
    // as a missing one does.
    std::vector<std::string> expected;
    // Last and with a default, so only the channel cases have to name a link.
    StreamLink stream = STREAM;
};

// Lets a case mix single lines with the pairs that retry_notice returns, keeping the order of the
// pieces.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> pieces) {
    std::vector<std::string> out;
    for (const auto& piece : pieces) {
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

std::vector<WorkerCase> worker_cases() {
    // Bob's elapsed time has blanks around it and is expected as "[1:05]", while Ann's is already
    // trimmed.
    const ChatMessage ann = item("Ann", "hello", "1:02");
    const ChatMessage bob = item("Bob", "hi there", " 1:05 ");
    const std::string say_ann = "say [1:02] Ann: hello // Ann: hello";
    const std::string say_bob = "say [1:05] Bob: hi there // Bob: hi there";
    // Two rules recur in these sequences. A loss is heard once per series, and "back" is heard
    // only when a get has returned, even with an empty batch: a reconnection that yields nothing
    // just adds its statuses. After an ended stream a single link finishes the run, while a
    // channel announces the end and looks for the next stream.
    return {
        {"normal run, items in order, empty batches send nothing",
         {{std::nullopt, Steps{batch({ann}), batch({}), batch({bob}), wait_for_terminate()}}},
         say_bob,
         {CONNECTING, CONNECTED, READING, say_ann, say_bob, STOPPED, "stopped"}},
        {"a reconnect storm is told once, and its end once the chat answers again",
         {{std::nullopt, Steps{batch({ann})}},
          {std::nullopt, Steps{}},
          {std::string("refused"), {}},
          {std::nullopt, Steps{batch({bob}), wait_for_terminate()}}},
         say_bob,
         {CONNECTING, CONNECTED, READING, say_ann, "status " + LOST_TEXT, HEAR_LOST, RECONNECTED,
          "status " + LOST_TEXT, "status " + retry_text("refused"), RECONNECTED, BACK, say_bob,
          STOPPED, "stopped"}},
        {"failing creations, then success reports Connected, a failing get retries",
         {{std::string("stream not found"), {}},
          {std::string(""), {}},
          {std::nullopt, Steps{batch({ann}), failure("lost it"), batch({bob})}},
          {std::nullopt, Steps{batch({}), wait_for_terminate()}}},
         BACK,
         join({{CONNECTING},
               retry_notice("stream not found", false),
               {"status " + retry_text("")},
               {CONNECTED, READING, say_ann},
               retry_notice("lost it", true),
               {RECONNECTED, BACK, STOPPED, "stopped"}})},
        {"a single stream whose chat closes, and whose page then says it ended, ends the run",
         {{std::nullopt,
           Steps{batch({ann})},
           false,
           false,
           ReaderAttempt::Failure::error,
           {"AbCdEfGhI_-", "Morning show", "Streamer"},
           true},
          {std::string("finished"), {}, false, false, ReaderAttempt::Failure::ended}},
         "",
         {CONNECTING, CONNECTED, "hear Reading the chat of Morning show", say_ann,
          "status finished", ENDED, "stopped"}},
        {"a chat that closes while its stream goes on is taken up again, silently",
         {live_stream("AbCdEfGhI_-", "Morning show", Steps{batch({ann})}, true),
          live_stream("AbCdEfGhI_-", "Morning show", Steps{batch({bob}), wait_for_terminate()},
                      false)},
         say_bob,
         {CONNECTING, CONNECTED, "hear Reading the chat of Morning show", say_ann, RECONNECTED,
          say_bob, STOPPED, "stopped"}},
        {"a channel: waiting told once, its stream read, then waiting for the next one",
         {not_live("Waiting for Streamer to go live"), not_live("Waiting for Streamer to go live"),
          not_live("Waiting for Streamer to go live at 20:00"),
          live_stream("AAAAAAAAAAA", "First", Steps{batch({ann})}, true),
          not_live("Waiting for Streamer to go live"), not_live("Waiting for Streamer to go live"),
          live_stream("BBBBBBBBBBB", "Second", Steps{batch({bob}), wait_for_terminate()}, false)},
         say_bob,
         {CONNECTING, "status Waiting for Streamer to go live",
          "hear Waiting for Streamer to go live", "status Waiting for Streamer to go live",
          "status Waiting for Streamer to go live at 20:00",
          "hear Waiting for Streamer to go live at 20:00", CONNECTED,
          "hear Reading the chat of First", say_ann, ENDED,
          "status Waiting for Streamer to go live", "hear Waiting for Streamer to go live",
          "status Waiting for Streamer to go live", CONNECTED, "hear Reading the chat of Second",
          say_bob, STOPPED, "stopped"},
         CHANNEL},
        {"a channel that goes straight on to its next stream",
         {live_stream("AAAAAAAAAAA", "First", Steps{batch({ann})}, true),
          live_stream("BBBBBBBBBBB", "Second", Steps{batch({bob}), wait_for_terminate()}, false)},
         say_bob,
         {CONNECTING, CONNECTED, "hear Reading the chat of First", say_ann, ENDED, CONNECTED,
          "hear Reading the chat of Second", say_bob, STOPPED, "stopped"},
         CHANNEL},
        {"stop while a batch is turned into events drops the whole batch",
         {{std::nullopt,
           Steps{batch({ann}), batch({bob, ann}, true, {{.item_id = "x"}}), batch({bob})}}},
         "",
         {CONNECTING, CONNECTED, READING, say_ann, STOPPED, "stopped"}},
        {"messages carry their ids; removals follow the messages of their batch",
         {{std::nullopt, Steps{batch({with_ids(ann, "id-1", "UCann"), with_ids(bob, "", "UCbob")},
                                     false, {{.item_id = "id-0"}, {.author_channel_id = "UCcy"}}),
                               wait_for_terminate()}}},
         "removed /UCcy",
         {CONNECTING, CONNECTED, READING, say_ann + " #id-1/UCann", say_bob + " #/UCbob",
          "removed id-0/", "removed /UCcy", STOPPED, "stopped"}},
        {"stop between creation and storing the handle still ends the reader",
         {{std::nullopt, Steps{batch({ann})}, true}},
         "",
         {CONNECTING, CONNECTED, READING, STOPPED, "stopped"}},
        {"failing terminate is ignored",
         {{std::nullopt, Steps{wait_for_terminate()}, false, true}},
         READING,
         {CONNECTING, CONNECTED, READING, STOPPED, "stopped"}},
    };
}

TEST(ChatWorker, PlaysEveryEventSequenceAndEndsWithStopped) {
    for (const WorkerCase& c : worker_cases()) {
        SCOPED_TRACE(c.name);
        // Every case gets its own queue, script and worker, so nothing left over from one can
        // reach the next.
        auto queue = std::make_shared<ChatEventQueue>();
        auto script = std::make_shared<ScriptedReaderFactory>(c.attempts);
        ChatWorker worker(c.stream, queue, script->factory(), FAST);
        // The hook needs the worker and the worker needs the factory, so it is set afterwards. It
        // must still be in place before start, because a script may stop the worker during its
        // very first attempt.
        script->set_stop_worker([&worker] { worker.stop(); });
        EventLog log(queue);
        worker.start();
        // An empty stop_after leaves the ending to the script, through the hook or through a
        // stream that has ended. Stopping here as well would hide a worker that does not finish by
        // itself.
        if (!c.stop_after.empty()) {
            ASSERT_TRUE(log.wait_for(c.stop_after));
            worker.stop();
        }
        ASSERT_TRUE(log.wait_for("stopped"));
        EXPECT_EQ(log.lines(), c.expected);

        std::this_thread::sleep_for(5ms);  // nothing may follow "stopped"
        // The log took events up to "stopped" and no further, so a later one would still be in the
        // queue.
        EXPECT_FALSE(queue->try_take().has_value());
        // Each reader is asked for with the link the worker was given, even after a channel has
        // led to a particular stream.
        for (const StreamLink& stream : script->streams()) {
            EXPECT_EQ(stream, c.stream);
        }
        for (const auto& reader : script->readers()) {
            // Also holds for readers that failed or ran out by themselves. The count may be
            // higher, since both a stop and the clean-up can call terminate.
            EXPECT_GE(reader->terminate_calls(), 1) << "a reader outlived its worker";
        }
    }
}

TEST(ChatWorker, WithoutReaderReportsUnavailableAndStops) {
    auto queue = std::make_shared<ChatEventQueue>();
    // A default-constructed factory is empty and stands for a build without a chat reader. The
    // worker reports this before it announces any connection, so no "Connecting" status is
    // expected.
    ChatWorker worker(STREAM, queue, LiveChatReaderFactory{}, FAST);
    EventLog log(queue);
    worker.start();
    ASSERT_TRUE(log.wait_for("stopped"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "error " + std::string(READER_UNAVAILABLE_TEXT), "stopped"}));
    // Pins the part of the wording that tells the user why there is no chat.
    EXPECT_NE(READER_UNAVAILABLE_TEXT.find("not installed"), std::string_view::npos);
}

TEST(ChatWorker, StopBeforeTheFirstAttemptNeverCreatesAReader) {
    auto queue = std::make_shared<ChatEventQueue>();
    // The script is empty: no attempt is planned, because the factory must not be called.
    auto script = std::make_shared<ScriptedReaderFactory>(std::vector<ReaderAttempt>{});
    ChatWorker worker(STREAM, queue, script->factory(), FAST);
    // The request is made before the thread exists and must survive start. A start that cleared it
    // would go on to ask for a reader.
    worker.stop();
    worker.start();
    // Can be created after start without losing events, since the queue keeps them until they are
    // taken.
    EventLog log(queue);
    ASSERT_TRUE(log.wait_for("stopped"));
    // The connecting status is still sent, because the stop is noticed only after it.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{CONNECTING, STOPPED, "stopped"}));
    EXPECT_TRUE(script->streams().empty());
}

TEST(ChatWorker, StopDuringTheReconnectWaitEndsWithinAboutOneStep) {
    auto queue = std::make_shared<ChatEventQueue>();
    auto script = std::make_shared<ScriptedReaderFactory>(
        std::vector<ReaderAttempt>{{std::string("offline"), {}}});
    // A wait of 60 s is longer than PATIENCE, so the test can pass only if the stop interrupts it.
    // The 20 ms step sets how soon that is noticed.
    const ChatWorkerTimings slow_reconnect{1ms, 60s, 20ms};
    ChatWorker worker(STREAM, queue, script->factory(), slow_reconnect);
    EventLog log(queue);
    worker.start();
    // The heard line is the last event before the wait. Once it has arrived, the stop falls into
    // the wait and not into the attempt.
    ASSERT_TRUE(log.wait_for(retry_notice("offline", false)[1]));
    const auto stop_time = std::chrono::steady_clock::now();
    worker.stop();
    ASSERT_TRUE(log.wait_for("stopped"));
    // One 20 ms step plus generous room for slow sanitizer builds.
    EXPECT_LT(std::chrono::steady_clock::now() - stop_time, 1s);
    // The last line is "stopped", so this is the one before it.
    EXPECT_EQ(log.lines().end()[-2], STOPPED);
    // A second entry would mean that the worker tried once more after the stop.
    EXPECT_EQ(script->streams().size(), 1u);
}

// A reader of one connection: it ends after one get (the connection is lost),
// or fails in that get; it tells its resume point and keeps what it was given.
class ResumingReader final : public LiveChatReader {
public:
    // The resume point is fixed at creation and identifies the reader, so a test can tell whose
    // point was handed on.
    ResumingReader(ChatResumePoint point, bool fails) : _point(std::move(point)), _fails(fails) {}
    bool is_alive() override { return !_done; }
    ChatBatch get() override {
        // Set before the throw, so the reader counts as ended after a failing get as well.
        _done = true;
        if (_fails) {
            throw std::runtime_error("broken answer");
        }
        // Returns normally, if without messages, which is enough for this connection to count as
        // having answered.
        return {};
    }
    void terminate() override { _done = true; }
    std::optional<ChatResumePoint> resume_point() const override { return _point; }
    // Stays without a value if the worker never calls it, which is how the test recognises a first
    // connection.
    void resume_from(const ChatResumePoint& point) override { given = point; }

    std::optional<ChatResumePoint> given;

private:
    ChatResumePoint _point;
    bool _fails;
    bool _done = false;
};

// Only a reconnection resumes, from where the connection before it left the
// chat, also across a failed attempt and a reader error.
TEST(ChatWorker, EachReconnectionResumesWhereTheConnectionBeforeItLeftTheChat) {
    // Time and id both come from the attempt's number, so a point taken from the wrong connection
    // differs in both.
    const auto point = [](int n) {
        return ChatResumePoint{ChatTimePoint(std::chrono::seconds(n)), {"id-" + std::to_string(n)}};
    };
    // The factory runs on the worker's thread while the test's thread reads the readers at the
    // end.
    std::mutex mutex;
    std::vector<std::shared_ptr<ResumingReader>> readers;
    int attempts = 0;
    auto queue = std::make_shared<ChatEventQueue>();
    // The factory must exist before the worker but has to stop it later. The pointer is filled in
    // before start, so it is never null when the factory uses it.
    ChatWorker* running = nullptr;
    LiveChatReaderFactory factory = [&](const StreamLink&) -> std::shared_ptr<LiveChatReader> {
        const std::lock_guard lock(mutex);
        switch (++attempts) {
            case 1:  // fails before anything is delivered: still the first connection
                throw std::runtime_error("offline");
            case 3:  // a failed reconnection changes nothing
                throw std::runtime_error("offline");
            case 6:
                // Ends the run at the sixth attempt and still hands out a reader, so the resume
                // point given to that last one can be checked as well.
                running->stop();
                [[fallthrough]];
            default:
                // Attempt 4 fails in its get, the others end quietly. Both must leave a point for
                // the next connection.
                readers.push_back(std::make_shared<ResumingReader>(point(attempts), attempts == 4));
                return readers.back();
        }
    };
    ChatWorker worker(STREAM, queue, factory, FAST);
    running = &worker;
    EventLog log(queue);
    worker.start();
    // The lock is taken only after this wait. Holding it earlier would block the factory, and the
    // worker would never finish.
    ASSERT_TRUE(log.wait_for("stopped"));
    const std::lock_guard lock(mutex);
    ASSERT_EQ(readers.size(), 4u);  // attempts 2, 4, 5 and 6
    // Attempt 2 follows a failed one but is the first to get a connection, so there is nothing to
    // resume.
    EXPECT_FALSE(readers[0]->given);
    // Position in readers, then the attempt whose point it must have received. Attempt 4 resumes
    // from 2 because attempt 3 produced no reader; attempt 5 resumes from 4 although that reader's
    // get failed.
    const std::vector<std::pair<std::size_t, int>> handed = {{1, 2}, {2, 4}, {3, 5}};
    for (const auto& [reader, from] : handed) {
        ASSERT_TRUE(readers[reader]->given) << reader;
        EXPECT_EQ(readers[reader]->given->after, point(from).after) << reader;
        EXPECT_EQ(readers[reader]->given->delivered_ids, point(from).delivered_ids) << reader;
    }
}

TEST(ChatWorker, AnEmptyBatchIsStillFollowedByThePollPause) {
    auto queue = std::make_shared<ChatEventQueue>();
    auto script = std::make_shared<ScriptedReaderFactory>(std::vector<ReaderAttempt>{
        {std::nullopt, Steps{batch({}), batch({}), wait_for_terminate()}}});
    // A long pause makes a skipped one visible. The other two values are those of FAST.
    const ChatWorkerTimings timings{40ms, 20ms, 1ms};
    ChatWorker worker(STREAM, queue, script->factory(), timings);
    EventLog log(queue);
    worker.start();
    ASSERT_TRUE(log.wait_for(CONNECTED));
    // Three calls give two gaps, one after each empty batch. The third call is the one that waits
    // for terminate.
    while (script->readers().empty() || script->readers()[0]->get_times().size() < 3) {
        std::this_thread::sleep_for(1ms);
    }
    worker.stop();
    ASSERT_TRUE(log.wait_for("stopped"));
    const auto times = script->readers()[0]->get_times();
    // Only a lower bound is checked, since a busy machine can lengthen a pause but not shorten it.
    EXPECT_GE(times[1] - times[0], 40ms);
    EXPECT_GE(times[2] - times[1], 40ms);
}

TEST(ChatWorker, QueueAndStateOutliveTheWindowUntilTheWorkerEnds) {
    auto queue = std::make_shared<ChatEventQueue>();
    auto script = std::make_shared<ScriptedReaderFactory>(
        std::vector<ReaderAttempt>{{std::nullopt, Steps{wait_for_terminate()}}});
    auto worker = std::make_unique<ChatWorker>(STREAM, queue, script->factory(), FAST);
    // Watches the queue without owning it, so it expires as soon as the last real owner lets go.
    const std::weak_ptr<ChatEventQueue> watched = queue;
    worker->start();
    // The log is a temporary and gives up its share of the queue at the end of this statement. A
    // named one would keep the queue alive and the final check would fail.
    ASSERT_TRUE(EventLog(queue).wait_for(CONNECTED));
    // The window stops, then lets go of everything at once, as when it closes.
    worker->stop();
    worker.reset();
    queue.reset();
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    // Polled with a bound, so a queue that is still held fails the check below instead of hanging
    // the test.
    while (!watched.expired() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(watched.expired()) << "the finished worker still holds the queue";
}

TEST(ChatWorker, JoinForWaitsOnlyItsBoundAndJoinsOnceTheThreadHasEnded) {
    auto queue = std::make_shared<ChatEventQueue>();
    auto script = std::make_shared<ScriptedReaderFactory>(
        std::vector<ReaderAttempt>{{std::nullopt, Steps{wait_for_terminate()}}});
    ChatWorker worker(STREAM, queue, script->factory(), FAST);
    EXPECT_TRUE(worker.join_for(0ms)) << "nothing runs before start";
    worker.start();
    EventLog log(queue);
    ASSERT_TRUE(log.wait_for(CONNECTED));
    const auto before = std::chrono::steady_clock::now();
    // The reader waits for a terminate that nobody has called, so the thread cannot end and the
    // full 30 ms must pass.
    EXPECT_FALSE(worker.join_for(30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 30ms);
    worker.stop();
    // The bound is generous, but the call returns as soon as the thread has ended.
    EXPECT_TRUE(worker.join_for(PATIENCE));
    // Joined: the last event is already there, nothing waits any more.
    EXPECT_TRUE(log.wait_for("stopped"));
    // A second join on a finished worker must succeed at once and not touch the joined thread
    // again.
    EXPECT_TRUE(worker.join_for(0ms));
}

TEST(ChatWorker, TheDestructorStopsAndJoinsARunningWorker) {
    auto queue = std::make_shared<ChatEventQueue>();
    auto script = std::make_shared<ScriptedReaderFactory>(
        std::vector<ReaderAttempt>{{std::nullopt, Steps{wait_for_terminate()}}});
    auto worker = std::make_unique<ChatWorker>(STREAM, queue, script->factory(), FAST);
    worker->start();
    EventLog log(queue);
    // The last event before the reader blocks, so whatever is in the queue afterwards comes from
    // the destructor's stop.
    ASSERT_TRUE(log.wait_for(READING));
    worker.reset();
    std::vector<std::string> rest;
    // Read without waiting: the destructor has joined the thread, so every event is already there.
    while (auto event = queue->try_take()) {
        rest.push_back(describe(*event));
    }
    EXPECT_EQ(rest, (std::vector<std::string>{STOPPED, "stopped"}));
    EXPECT_EQ(script->readers()[0]->terminate_calls(), 2) << "stop and the clean-up";
}

// A reader stuck in get() that terminate cannot free, as one blocked on a dead
// connection is; the test lets it return in the end.
class StuckReader : public LiveChatReader {
public:
    // Constant, so the worker cannot take the reader for an ended one; only the stop leads it out
    // of its loop.
    bool is_alive() override { return true; }
    ChatBatch get() override {
        std::unique_lock lock(_mutex);
        // Set under the lock before the wait, so the test knows that the thread is really inside
        // get.
        _entered = true;
        _changed.notify_all();
        // Gives up the mutex while it waits, which lets release take it. The predicate also covers
        // a release that came first and wake-ups without a reason.
        _changed.wait(lock, [this] { return _released; });
        return {};
    }
    // Does nothing on purpose: a stop reaches the reader but cannot free the thread.
    void terminate() override {}

    void wait_until_entered() {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _entered; });
    }
    void release() {
        const std::lock_guard lock(_mutex);
        _released = true;
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _entered = false;
    bool _released = false;
};

TEST(ChatWorker, AThreadStuckInTheReaderIsLetGoAfterTheBoundAndEndsLater) {
    auto queue = std::make_shared<ChatEventQueue>();
    auto reader = std::make_shared<StuckReader>();
    // The lambda holds its own share of the reader, so the thread can go on using it after the
    // worker object is gone.
    auto worker = std::make_unique<ChatWorker>(
        STREAM, queue, [reader](const StreamLink&) { return reader; }, FAST);
    worker->start();
    // Without this the stop could arrive before get is called. The thread would then end normally,
    // and the lower bound on the time would fail.
    reader->wait_until_entered();
    const auto before = std::chrono::steady_clock::now();
    worker.reset();
    const auto took = std::chrono::steady_clock::now() - before;
    // At least the whole bound, since the thread cannot end in that time; not much more, since the
    // destructor then lets it go.
    EXPECT_GE(took, WORKER_JOIN_BOUND);
    EXPECT_LT(took, WORKER_JOIN_BOUND + 2s);

    // The thread that was let go still owns what it uses: once the reader
    // returns it finishes normally and lets go of the queue.
    const std::weak_ptr<ChatEventQueue> watched = queue;
    // Takes its share of the queue before the test gives up its own, so the events of the detached
    // thread can still be read.
    EventLog log(queue);
    queue.reset();
    // Only now can get return. The thread then finds the stop that was requested long before and
    // sends its last two events.
    reader->release();
    EXPECT_TRUE(log.wait_for("stopped"));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{CONNECTING, CONNECTED, READING, STOPPED, "stopped"}));
    // Only the log holds the queue once the thread has gone.
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    // "stopped" is sent while the thread still holds the queue, so its share may go a moment
    // later. The count falls from 2 to 1 when it does.
    while (watched.use_count() > 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(watched.use_count(), 1);
}

}  // namespace
}  // namespace orlune::chat_client
