// SPDX-License-Identifier: MIT
#include "orlune/speech/speech_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The speech queue's told ends and its skip, with an output whose texts end
// only when the test says so: a skip cuts the text being spoken through the
// output's own stop and keeps the output, the next text follows, and every
// text handed with a token is told done once (spoken, skipped, or dropped).

namespace orlune::speech {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// Shared with the speech thread: what the output was asked, and the ends the
// test lets happen.
struct Script {
    std::mutex mutex;
    std::condition_variable changed;
    Lines calls;
    std::vector<std::uint64_t> done;
    int ends_allowed = 0;
    bool cut_off_next = false;  // the next end is someone else's cut
    bool failing = false;       // speak fails, as with a server gone
    // Whether the text handed last is heard yet (a speech server holds a
    // text back while a screen reader speaks).
    std::atomic<bool> begun{true};

    // The condition runs with the mutex held, so it reads the fields directly; calling calls() or
    // done() in it would lock the same mutex twice. An event that does not come gives false after
    // 5 s instead of a hang.
    template <typename Done>
    bool wait_until(Done condition) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, condition);
    }
};

class EndingOutput final : public SpeechOutput {
public:
    explicit EndingOutput(Script& script) : _script(script) {}
    OutputType type() const override { return OutputType::automatic; }
    bool reports_ends() const override { return true; }
    bool last_text_begun() const override { return _script.begun; }

protected:
    // The attempt is recorded before the throw, so each retry of a failing text shows up as one
    // more "fail" entry.
    void do_speak(const std::string& text, bool) override {
        std::lock_guard lock(_script.mutex);
        _script.calls.push_back((_script.failing ? "fail " : "speak ") + text);
        _script.changed.notify_all();
        if (_script.failing) {
            throw std::runtime_error("the server is gone");
        }
    }
    void do_stop() override {
        std::lock_guard lock(_script.mutex);
        _script.calls.push_back("stop");
        _script.changed.notify_all();
    }
    std::optional<SpeechEnd> do_await_end(std::chrono::milliseconds wait) override {
        std::unique_lock lock(_script.mutex);
        // The wait lets go of the mutex, so do_stop() and the test can still get in. Without a
        // granted end it returns nothing and leaves the count alone.
        if (!_script.changed.wait_for(lock, wait, [&] { return _script.ends_allowed > 0; })) {
            return std::nullopt;
        }
        --_script.ends_allowed;
        // Reading the flag also resets it, so one cut marks one end: after allow_end(true) gives
        // cut_off, a plain allow_end() gives finished.
        return std::exchange(_script.cut_off_next, false) ? SpeechEnd::cut_off
                                                          : SpeechEnd::finished;
    }

private:
    Script& _script;
};

constexpr auto HEARD_BEFORE_CUT = 60ms;

class SpeechQueueTest : public ::testing::Test {
protected:
    SpeechQueueTest() {
        SpeechQueueHandlers handlers;
        handlers.output_for_text = [this]() -> std::optional<SpeechOutput*> {
            return silent ? nullptr : &output;
        };
        handlers.output_failed = [this] {
            std::lock_guard lock(script.mutex);
            script.calls.push_back("failed");
        };
        handlers.text_done = [this](std::uint64_t token) {
            std::lock_guard lock(script.mutex);
            script.done.push_back(token);
            script.changed.notify_all();
        };
        SpeechQueueTimings timings;
        timings.end_poll = 5ms;
        timings.respeak_delay = 10ms;
        timings.first_retry = 20ms;
        timings.longest_retry = 20ms;
        timings.heard_before_cut = HEARD_BEFORE_CUT;
        queue = std::make_unique<SpeechQueue>(std::move(handlers), timings);
    }
    ~SpeechQueueTest() override { queue.reset(); }

    void allow_end(bool cut_off = false) {
        // The count and the kind of end change under one lock, so the speech thread cannot take an
        // end with the wrong kind.
        std::lock_guard lock(script.mutex);
        ++script.ends_allowed;
        script.cut_off_next = cut_off;
        script.changed.notify_all();
    }
    // Counts run from the start of the case and include stops and failures, not just spoken texts.
    bool called(std::size_t count) {
        return script.wait_until([&] { return script.calls.size() >= count; });
    }
    bool told(std::size_t count) {
        return script.wait_until([&] { return script.done.size() >= count; });
    }
    Lines calls() {
        std::lock_guard lock(script.mutex);
        return script.calls;
    }
    std::vector<std::uint64_t> done() {
        std::lock_guard lock(script.mutex);
        return script.done;
    }

    Script script;
    EndingOutput output{script};
    std::atomic<bool> silent{false};  // nothing to speak with
    std::unique_ptr<SpeechQueue> queue;
};

// The screen reader's stop key cuts only a text heard for a moment: one the
// server holds back behind the reader, or one that began just as the reader
// fell silent, is spoken in full; one heard for a while is cut.
TEST_F(SpeechQueueTest, TheStopKeyCutsOnlyATextHeardForAMoment) {
    script.begun = false;
    queue->push("held back", 1);
    queue->push("next", 2);
    ASSERT_TRUE(called(1));
    std::this_thread::sleep_for(HEARD_BEFORE_CUT * 2);
    EXPECT_FALSE(queue->silence_current()) << "not begun";
    script.begun = true;  // the reader fell silent: the server begins it now
    EXPECT_FALSE(queue->silence_current()) << "begun just now";
    std::this_thread::sleep_for(HEARD_BEFORE_CUT * 2);
    EXPECT_EQ(calls(), (Lines{"speak held back"})) << "neither tap cut it";
    allow_end();
    ASSERT_TRUE(told(1));
    ASSERT_TRUE(called(2));
    std::this_thread::sleep_for(HEARD_BEFORE_CUT * 2);
    EXPECT_TRUE(queue->silence_current()) << "heard for a while";
    ASSERT_TRUE(told(2));
    EXPECT_EQ(calls(), (Lines{"speak held back", "speak next", "stop"}));
    EXPECT_EQ(done(), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_FALSE(queue->silence_current()) << "nothing being spoken, nothing waiting cut";
}

TEST_F(SpeechQueueTest, ASkipCutsTheTextBeingSpokenKeepsTheOutputAndTheNextFollows) {
    queue->push("one", 1);
    queue->push("two", 2);
    ASSERT_TRUE(called(1));
    // Waiting for the first call makes sure that "one" is being spoken when the skip comes.
    queue->skip_current();
    ASSERT_TRUE(told(1));
    // The three calls are "speak one", "stop" and "speak two". No end has been granted yet, so
    // only the skip can have told token 1. An end allowed earlier could have been used up by
    // "one".
    ASSERT_TRUE(called(3));
    allow_end();
    ASSERT_TRUE(told(2));
    ASSERT_TRUE(queue->wait_until_idle(5s));
    EXPECT_EQ(calls(), (Lines{"speak one", "stop", "speak two"})) << "no output let go of";
    EXPECT_EQ(done(), (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(SpeechQueueTest, ATextCutOffBySomeoneElseIsSpokenAgainAndToldDoneOnlyAtItsEnd) {
    queue->push("chat", 7);
    ASSERT_TRUE(called(1));
    allow_end(true);  // the screen reader spoke over it
    // The second call is the same text again; the token must still be untold here, since a cut is
    // not an end.
    ASSERT_TRUE(called(2));
    EXPECT_TRUE(done().empty());
    allow_end();
    ASSERT_TRUE(told(1));
    ASSERT_TRUE(queue->wait_until_idle(5s));
    EXPECT_EQ(calls(), (Lines{"speak chat", "speak chat"}));
    EXPECT_EQ(done(), std::vector<std::uint64_t>{7});
}

TEST_F(SpeechQueueTest, AFailedTextIsToldDoneAtOnceAndGivesWayToANewerOneWhileSilent) {
    {
        std::lock_guard lock(script.mutex);
        script.failing = true;
    }
    queue->push("lost", 1);
    ASSERT_TRUE(told(1)) << "told at its first failure";
    queue->push("newest", 2);
    // Waits until the newer text has itself failed once, so that it has taken over before speaking
    // works again.
    ASSERT_TRUE(script.wait_until(
        [&] { return std::count(script.calls.begin(), script.calls.end(), "fail newest") >= 1; }));
    {
        std::lock_guard lock(script.mutex);
        script.failing = false;
    }
    // back() needs a filled list; the failures waited for above have already put entries in it.
    ASSERT_TRUE(script.wait_until([&] { return script.calls.back() == "speak newest"; }));
    allow_end();
    ASSERT_TRUE(told(2));
    ASSERT_TRUE(queue->wait_until_idle(5s));
    const Lines all = calls();
    EXPECT_EQ(std::count(all.begin(), all.end(), "speak lost"), 0) << "given way to the newer";
    EXPECT_EQ(done(), (std::vector<std::uint64_t>{1, 2})) << "each told once";
}

TEST_F(SpeechQueueTest, TextsWithNothingToSpeakWithAreToldDoneAndClearedOnesAreNot) {
    silent = true;
    queue->push("dropped", 1);
    queue->push("untold");  // no token: nothing to tell
    ASSERT_TRUE(told(1));
    // Both texts must be through before silent changes, or "untold" could still find an output and
    // be spoken.
    ASSERT_TRUE(queue->wait_until_idle(5s));
    silent = false;
    queue->push("cleared", 2);
    ASSERT_TRUE(called(1));
    queue->clear();
    queue->push("after", 3);
    ASSERT_TRUE(called(2));
    allow_end();
    // Tokens 1 and 3 make up the two; a told token 2 would show in the comparison below.
    ASSERT_TRUE(told(2));
    ASSERT_TRUE(queue->wait_until_idle(5s));
    EXPECT_EQ(done(), (std::vector<std::uint64_t>{1, 3}));
}

}  // namespace
}  // namespace orlune::speech
