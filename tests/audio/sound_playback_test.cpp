// SPDX-License-Identifier: MIT
#include "orlune/audio/sound_playback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

namespace orlune::audio::internal {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// What a fake stream saw, shared with the test and outliving the stream.
struct StreamLog {
    // Atomic, like the other flags and counters here, because the watcher thread queries the
    // stream while the test sets and reads them.
    std::atomic<int> polls_left{0};  // is_playing answers true this many more times
    std::atomic<bool> throw_on_query{false};
    std::atomic<bool> freed{false};
    std::atomic<bool> queried_after_free{false};
    std::atomic<bool> played{false};
    std::atomic<int> queries{0};
    Bytes seen;
    const std::uint8_t* address = nullptr;
};

// Keeps its state in the shared log, so a test can still see what happened after the playback has
// destroyed the stream.
class FakeStream : public SoundStream {
public:
    explicit FakeStream(std::shared_ptr<StreamLog> log) : _log(std::move(log)) {}
    ~FakeStream() override { _log->freed = true; }
    void play() override { _log->played = true; }
    bool is_playing() override {
        check();
        // fetch_sub returns the value before the subtraction: starting from 3, three calls answer
        // true and the fourth false. Later calls go below zero and stay false.
        return _log->polls_left.fetch_sub(1) > 0;
    }
    bool is_paused() override {
        check();
        return false;
    }

private:
    // Both queries pass through here, so the counter covers is_playing and is_paused alike. It is
    // raised before the throw, which makes a failing query count too.
    void check() {
        ++_log->queries;
        if (_log->freed) {
            _log->queried_after_free = true;
        }
        if (_log->throw_on_query) {
            throw SoundOutputError("device lost");
        }
    }
    std::shared_ptr<StreamLog> _log;
};

// Streams made by one output write to the same log, so each test, and each round of the racing
// test, creates its own output.
class FakeOutput : public SoundOutput {
public:
    std::shared_ptr<StreamLog> next = std::make_shared<StreamLog>();
    bool undecodable = false;

    std::vector<std::string> device_names() override { return {"Only"}; }
    void set_device(std::size_t) override {}
    std::unique_ptr<SoundStream> make_stream(const std::uint8_t* data, std::size_t size) override {
        // A null stream is how this output reports a clip it cannot decode; the log then stays
        // untouched.
        if (undecodable) {
            return nullptr;
        }
        // The bytes are copied for comparing contents, while the bare address is kept only to be
        // compared and is never read through.
        next->seen.assign(data, data + size);
        next->address = data;
        return std::make_unique<FakeStream>(next);
    }
    void suspend() noexcept override {}
};

// Collects end reports from the watcher thread.
struct Reports {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::shared_ptr<ZavroSoundPlayback>> playbacks;
    std::vector<std::thread::id> threads;

    ZavroSoundPlayback::FinishFunction finish() {
        // The callback holds a pointer to this object, so the reports must outlive any watcher
        // that may still call it.
        return [this](std::shared_ptr<ZavroSoundPlayback> playback) {
            std::lock_guard guard(lock);
            playbacks.push_back(std::move(playback));
            threads.push_back(std::this_thread::get_id());
            changed.notify_all();
        };
    }
    bool wait_for(std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock guard(lock);
        // The count is tested before the first wait, so a report that came earlier is not missed.
        // At the time limit the result is whether enough reports are there.
        return changed.wait_for(guard, limit, [&] { return playbacks.size() >= count; });
    }
    std::size_t count() {
        std::lock_guard guard(lock);
        return playbacks.size();
    }
};

TEST(SoundPlayback, PlaysItsOwnCopyAndReportsTheEndOnceFromTheWatcherThread) {
    FakeOutput output;
    output.next->polls_left = 3;
    Reports reports;
    Bytes clip = {1, 2, 3, 4};
    auto playback = ZavroSoundPlayback::start(output, clip, reports.finish(), 1ms);
    // The new contents have the same size, so the vector keeps its buffer and the address check
    // below still compares with the bytes passed to start.
    clip.assign(4, 9);  // the caller's bytes may change at once

    ASSERT_TRUE(reports.wait_for(1, 2s));
    // At one turn a millisecond this leaves time for a second, unwanted report to show up.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(reports.count(), 1u);
    EXPECT_EQ(reports.playbacks[0], playback);
    EXPECT_NE(reports.threads[0], std::this_thread::get_id());
    EXPECT_TRUE(output.next->played);
    EXPECT_EQ(output.next->seen, (Bytes{1, 2, 3, 4}));
    EXPECT_NE(output.next->address, clip.data());
    // With three polls left, the fourth turn is the first to see the end, so at least four turns
    // of two queries have run.
    EXPECT_GE(output.next->queries, 4 * 2);  // a pair of queries per turn
    // The end of the clip alone does not free the stream; close does.
    EXPECT_TRUE(playback->has_stream());
    playback->close();
    EXPECT_TRUE(output.next->freed);
}

TEST(SoundPlayback, CloseFreesTheStreamAndNoReportFollows) {
    FakeOutput output;
    // Far more polls than the test has time for, so the clip cannot end by itself before close.
    output.next->polls_left = 1'000'000;
    Reports reports;
    auto playback = ZavroSoundPlayback::start(output, Bytes{1}, reports.finish(), 1ms);
    std::this_thread::sleep_for(10ms);
    playback->close();
    EXPECT_TRUE(output.next->freed);
    EXPECT_FALSE(playback->has_stream());
    // A watcher still polling would now see the end of the clip and report it, which the count
    // below would catch.
    output.next->polls_left = 0;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(reports.count(), 0u);
    EXPECT_FALSE(output.next->queried_after_free);
}

TEST(SoundPlayback, AnUndecodableClipHasNoStreamAndNeverReports) {
    FakeOutput output;
    output.undecodable = true;
    Reports reports;
    auto playback = ZavroSoundPlayback::start(output, Bytes{1, 2}, reports.finish(), 1ms);
    EXPECT_FALSE(playback->has_stream());
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(reports.count(), 0u);
}

TEST(SoundPlayback, AFailingQueryEndsTheWatcherWithoutAReport) {
    FakeOutput output;
    output.next->polls_left = 1'000'000;
    output.next->throw_on_query = true;
    Reports reports;
    auto playback = ZavroSoundPlayback::start(output, Bytes{1}, reports.finish(), 1ms);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(reports.count(), 0u);
    // The count stays at 1 only if the exception ends the loop: a retry would raise it, and so
    // would asking is_paused after is_playing had failed.
    EXPECT_EQ(output.next->queries, 1);  // the watcher stopped at the first failure
    playback->close();
}

TEST(SoundPlayback, CloseRacingTheEndNeverQueriesAFreedStreamAndReportsAtMostOnce) {
    for (int round = 0; round < 200; ++round) {
        FakeOutput output;
        output.next->polls_left = round % 7;
        Reports reports;
        auto playback = ZavroSoundPlayback::start(output, Bytes{1}, reports.finish(), 0ms);
        // The delay runs from 0 to 240 microseconds in steps of 20. As 7 and 13 share no factor,
        // 91 rounds pair each poll count with each delay, and 200 rounds cover them all at least
        // twice.
        std::this_thread::sleep_for(std::chrono::microseconds(round % 13 * 20));
        playback->close();
        // Either count is fine here, since the clip may have ended before close. What matters is
        // that the number no longer changes once close has returned.
        const std::size_t at_close = reports.count();
        std::this_thread::sleep_for(1ms);
        ASSERT_LE(at_close, 1u);
        ASSERT_EQ(reports.count(), at_close) << "a report came after close";
        ASSERT_FALSE(output.next->queried_after_free);
    }
}

}  // namespace
}  // namespace orlune::audio::internal
