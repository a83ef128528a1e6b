// SPDX-License-Identifier: MIT
// Reading's commands and catching up through a whole session against a real
// Speech Dispatcher (run through tests/support/run_speechd.sh, whose capture
// module takes 0.4 s a text and records only texts spoken to their end): a
// pause cuts the line being spoken, which is heard in full after the resume;
// a skip cuts it for good; a repeat says the last line again; falling behind
// skips the old lines but not a Super Chat, and says how many went.

#include <gtest/gtest.h>

#include <thread>

#include "speech_queue/speechd_session.h"
#include "speech_queue/speechd_support.h"

namespace orlune::session {
namespace {

using namespace std::chrono_literals;
using namespace speech_queue_testing;
using chat_client::WorkerEvent;
using reading::ReadingCommand;

class ReadingServerTest : public CaptureServerTest {
protected:
    std::unique_ptr<Session> open() {
        SessionSetup setup = parts.setup();
        // Super Chats survive catching up.
        setup.line_selection.kept_when_behind = [](const chat_client::ChatMessage& m,
                                                   const reading::CatchUp&) {
            return m.kind == chat_client::ChatMessageKind::paid_message;
        };
        setup.clock = [this] { return now; };
        auto session = std::make_unique<Session>(std::move(setup), SessionObserver{});
        EXPECT_FALSE(session->start("AbCdEfGhI_-").refusal);
        // The run's first line is heard before the test's own lines.
        const Lines first = heard(*session, 1);
        EXPECT_EQ(first, Lines{"Reading the chat of the stream"});
        clear_capture();
        return session;
    }

    void put(Session& session, const std::string& text, bool paid = false) {
        WorkerEvent event{chat_client::WorkerEventKind::message, "[00:01] " + text, true, text};
        event.chat_message =
            chat_client::ChatMessage{.kind = paid ? chat_client::ChatMessageKind::paid_message
                                                  : chat_client::ChatMessageKind::text_message,
                                     .text = text};
        SessionTestAccess::queue(session).put(std::move(event));
        session.tick();
    }

    // Runs the test's UI thread until the capture holds `count` texts (and a
    // little longer, so that anything spoken too many times shows).
    Lines heard(Session& session, std::size_t count) {
        const auto until = std::chrono::steady_clock::now() + 15s;
        while (captured().size() < count && std::chrono::steady_clock::now() < until) {
            turn(session, 5ms);
        }
        const auto settle = std::chrono::steady_clock::now() + 600ms;
        while (std::chrono::steady_clock::now() < settle) {
            turn(session, 5ms);
        }
        return captured();
    }

    // Lets the UI thread run for a while.
    void turn(Session& session, std::chrono::milliseconds length) {
        const auto until = std::chrono::steady_clock::now() + length;
        do {
            parts.posted.run_all();
            session.tick();
            std::this_thread::sleep_for(2ms);
        } while (std::chrono::steady_clock::now() < until);
    }

    testing::SpeechdSessionParts parts;
    std::chrono::steady_clock::time_point now{};
};

TEST_F(ReadingServerTest, APauseCutsTheLineWhichIsHeardInFullAfterTheResume) {
    auto session = open();
    put(*session, "line one");
    put(*session, "line two");
    turn(*session, 150ms);  // "line one" is being spoken
    session->command(ReadingCommand::pause_resume);
    turn(*session, 600ms);
    put(*session, "line three");
    turn(*session, 600ms);
    EXPECT_EQ(captured(), Lines{"Paused"}) << "nothing is read while paused";
    session->command(ReadingCommand::pause_resume);
    EXPECT_EQ(heard(*session, 5),
              (Lines{"Paused", "Resumed", "line one", "line two", "line three"}));
}

TEST_F(ReadingServerTest, ASkipCutsTheLineForGoodAndARepeatSaysTheLastOneAgain) {
    auto session = open();
    put(*session, "cut by skip");
    put(*session, "after the skip");
    turn(*session, 150ms);
    session->command(ReadingCommand::skip);
    ASSERT_EQ(heard(*session, 2), (Lines{"Skipped", "after the skip"}));
    session->command(ReadingCommand::repeat);
    EXPECT_EQ(heard(*session, 3), (Lines{"Skipped", "after the skip", "after the skip"}));
}

TEST_F(ReadingServerTest, FallingBehindSkipsOldLinesButKeepsASuperChatAndSaysHowMany) {
    auto session = open();
    reading::ReadingSettings settings;
    settings.catch_up.enabled = true;
    settings.catch_up.behind_seconds = 30;
    session->apply_reading_settings(settings);
    put(*session, "first");
    for (int i = 1; i <= 5; ++i) {
        put(*session, "old " + std::to_string(i));
    }
    put(*session, "a super chat", true);
    // Reading's clock jumps past the limit while "first" is spoken.
    now += 31s;
    put(*session, "fresh");
    EXPECT_EQ(heard(*session, 4), (Lines{"first", "Skipped 5 messages", "a super chat", "fresh"}));
}

}  // namespace
}  // namespace orlune::session
