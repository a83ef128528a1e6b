// SPDX-License-Identifier: MIT
#include "orlune/adapters/sound_output/sdl_sound_output.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "audio/mp3_builder.h"
#include "audio/pcm_analysis.h"
#include "audio/wav_builder.h"
#include "orlune/audio/sound_playback.h"
#include "support/portable.h"

namespace orlune::adapters::sound_output {
namespace {

using namespace std::chrono_literals;
using audio::internal::ZavroSoundPlayback;
using Clock = std::chrono::steady_clock;

// All tests share one output, opened once for the suite, so each starts from the state the one
// before left. The tests that play end with suspend(), which leaves the device paused. The
// playback test also moves the recording to another file, and the tests after it write there.
class SdlSoundOutputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A failed assertion here leaves the output null, and the check in SetUp then fails each
        // test instead of letting it use a null pointer.
        ASSERT_STREQ(std::getenv("SDL_AUDIODRIVER"), "disk");
        output = open_sdl_sound_output();
    }
    void SetUp() override { ASSERT_NE(output, nullptr) << SDL_GetError(); }

    // The mixer's device: the only one this process opened.
    static SDL_AudioStatus device_status() {
        // SDL keeps id 1 for its older single-device calls, so devices opened by name or as the
        // default start at 2. An id that is not open reads as stopped, so the first other status
        // belongs to the open device.
        for (SDL_AudioDeviceID id = 2; id < 64; ++id) {
            const SDL_AudioStatus status = SDL_GetAudioDeviceStatus(id);
            if (status != SDL_AUDIO_STOPPED) {
                return status;
            }
        }
        return SDL_AUDIO_STOPPED;
    }

    static bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (!done()) {
            // The condition is tested before the clock, so it is looked at once even with a limit
            // of zero.
            if (Clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    static inline std::shared_ptr<audio::SoundOutput> output;
};

TEST_F(SdlSoundOutputTest, ListsItsDeviceAndRefusesPositionsPastTheList) {
    const std::vector<std::string> names = output->device_names();
    ASSERT_EQ(names.size(), 1u);  // the disk driver has only its default device
    // With one name in the list, 1 is the last position accepted and 2 the first refused. Choosing
    // the same position twice must be harmless too.
    EXPECT_NO_THROW(output->set_device(1));
    EXPECT_NO_THROW(output->set_device(1));
    EXPECT_THROW(output->set_device(2), audio::SoundOutputError);
    EXPECT_EQ(device_status(), SDL_AUDIO_PAUSED) << "the output rests until a clip plays";
}

TEST_F(SdlSoundOutputTest, APlaybackSoundsForTheClipsDurationThenReportsItsEndOnce) {
    const auto clip = test::make_tone_wav(880, 0.3);
    // Atomic because the report may come from another thread while this one polls the count.
    std::atomic<int> reports{0};
    const auto started = Clock::now();
    auto playback = ZavroSoundPlayback::start(*output, clip, [&](auto) { ++reports; });
    ASSERT_TRUE(playback->has_stream());
    EXPECT_EQ(device_status(), SDL_AUDIO_PLAYING);
    ASSERT_TRUE(wait_until([&] { return reports > 0; }, 3s));
    const auto elapsed = Clock::now() - started;
    // The clip lasts 300 ms, so 250 ms leaves room for that buffer and a little timing error. The
    // upper limit is wide to allow for a slow machine.
    EXPECT_GE(elapsed, 250ms);  // the driver may mix one 23 ms buffer ahead
    EXPECT_LT(elapsed, 1500ms);
    playback->close();
    output->suspend();
    EXPECT_EQ(device_status(), SDL_AUDIO_PAUSED);
    std::this_thread::sleep_for(100ms);  // let the driver flush what it wrote
    // Checked only after the close, the suspend and the wait, so a second report from any of them
    // would be counted.
    EXPECT_EQ(reports, 1);

    // On Windows SDL's disk driver holds its file open without sharing it, so
    // it is read once the device is closed: the device is reopened on another
    // file (the disk driver has one device, so one of the two calls reopens it).
    const std::string recorded = std::getenv("SDL_DISKAUDIOFILE");
    // The disk driver reads this variable when it opens a device, so it must change before the
    // device is reopened, or the new device would write over the recording about to be read.
    test_support::set_environment("SDL_DISKAUDIOFILE", recorded + ".next");
    output->set_device(0);
    output->set_device(1);
    const test::Recording recording = test::read_recording(recorded);
    // The clip holds only 880 Hz. Looking for 440 Hz as well lets a stray tone show up as an extra
    // run.
    const auto runs = test::tone_runs(recording, {440, 880});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].frequency, 880);
    // 30 windows for a 0.3 s clip makes 10 ms each, so the tone may be off by 20 ms at either
    // side.
    EXPECT_NEAR(static_cast<double>(runs[0].windows), 30, 2);
    EXPECT_LE(recording.peak, 8001);
}

TEST_F(SdlSoundOutputTest, ClosingWhilePlayingFreesTheStreamWithoutAReport) {
    std::atomic<int> reports{0};
    // The clip lasts 2 s and the test is over long before that, so a report could come only from
    // closing it, not from its natural end.
    auto playback =
        ZavroSoundPlayback::start(*output, test::make_tone_wav(440, 2.0), [&](auto) { ++reports; });
    ASSERT_TRUE(playback->has_stream());
    std::this_thread::sleep_for(50ms);
    playback->close();
    EXPECT_FALSE(playback->has_stream());
    output->suspend();
    EXPECT_EQ(device_status(), SDL_AUDIO_PAUSED) << "nothing plays after the stream was freed";
    // Leaves time for a late report to arrive before the count is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(reports, 0);
}

TEST_F(SdlSoundOutputTest, DecodesMp3FromMemoryAndGivesNoStreamForUndecodableBytes) {
    // No data at all must give a null stream, just like the undecodable bytes below, and not an
    // exception.
    auto mp3 = output->make_stream(nullptr, 0);
    EXPECT_EQ(mp3, nullptr);
    const std::vector<std::uint8_t> garbage(500, 0x5A);
    EXPECT_EQ(output->make_stream(garbage.data(), garbage.size()), nullptr);
    const auto clip = test::make_silent_mp3(20);
    auto stream = output->make_stream(clip.data(), clip.size());
    ASSERT_NE(stream, nullptr);
    stream->play();
    EXPECT_TRUE(stream->is_playing());
    EXPECT_FALSE(stream->is_paused());
    stream.reset();
    output->suspend();
}

}  // namespace
}  // namespace orlune::adapters::sound_output
