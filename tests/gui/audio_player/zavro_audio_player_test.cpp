// SPDX-License-Identifier: MIT
#include "orlune/audio/zavro_audio_player.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>

#include "audio/clip_builders.h"
#include "audio/mp3_builder.h"
#include "audio/pcm_analysis.h"
#include "audio/wav_builder.h"
#include "gui/audio_player/wx_test_support.h"
#include "orlune/adapters/sound_output/sdl_sound_output.h"
#include "orlune/audio/clip_check.h"
#include "orlune/gui/audio_player/wx_playback_parts.h"
#include "robustness/resident_memory.h"

namespace orlune::gui {
namespace {

using audio::AudioPlayerComponents;
using audio::ZavroAudioPlayer;
using test::toolkit_parts;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Backend = ZavroAudioPlayer::Backend;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using test::pump_for;
using test::pump_until;

const Bytes GARBAGE(600, 0x5A);

// Bytes that start like the format but that no decoder reads.
Bytes looking_like(std::string_view signature, std::size_t size = 600) {
    // The view's own length is used, so a signature may hold zero bytes. The filler brings the
    // clip to size, which must be at least the signature's length or resize cuts it.
    Bytes bytes(signature.begin(), signature.end());
    bytes.resize(size, 0x5A);
    return bytes;
}

std::vector<fs::path> temp_audio_files() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
        if (entry.path().filename().string().rfind("orlune-zavro-", 0) == 0) {
            // The directory's order is unspecified, so the tests look at an element just when
            // there is exactly one.
            found.push_back(entry.path());
        }
    }
    return found;
}

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string describe(const std::vector<test::ToneRun>& runs) {
    std::string text;
    for (const auto& run : runs) {
        text += std::to_string(static_cast<int>(run.frequency)) + " Hz from window " +
                std::to_string(run.first_window) + " to " + std::to_string(run.last_window) + " (" +
                std::to_string(run.windows) + ")\n";
    }
    return text;
}

// Times, on the UI thread, every piece of work posted to it (the decoded
// clip's start, an end report), keeping the longest.
struct TimedPosts {
    Clock::duration longest{};  // UI thread only

    static audio::PostToUi around(const std::shared_ptr<TimedPosts>& self, audio::PostToUi post) {
        return [self, post = std::move(post)](std::function<void()> work) {
            post([self, work = std::move(work)] {
                const auto started = Clock::now();
                work();
                self->longest = std::max(self->longest, Clock::now() - started);
            });
        };
    }
};

double in_ms(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// ---- The in-memory path on SDL's disk driver --------------------------------

class InMemoryPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        output = test::shared_sound_output();
        ASSERT_NE(output, nullptr) << SDL_GetError();
        // SDL's disk driver writes its output to the file this variable names, so the run must set
        // it beforehand.
        recording_path = std::getenv("SDL_DISKAUDIOFILE");
    }

    AudioPlayerComponents components() const {
        AudioPlayerComponents parts = toolkit_parts();
        parts.sound_output = output;
        return parts;  // no system sound player, no media control
    }

    // Marks where this test's part of the recording begins (after the player
    // has chosen its device, which may reopen and restart the file).
    void mark_recording() { offset = fs::file_size(recording_path); }

    std::vector<test::ToneRun> played_tones(const std::vector<double>& frequencies) {
        pump_for(150ms);  // the driver writes on in real time; flush our part out
        // Kept in the fixture because the tests look at its peak afterwards, which is valid from
        // this call on.
        recording = test::read_recording(recording_path, offset);
        return test::tone_runs(recording, frequencies);
    }

    std::shared_ptr<audio::SoundOutput> output;
    fs::path recording_path;
    // A byte position in the recording; what earlier tests played lies before it.
    std::uintmax_t offset = 0;
    test::Recording recording;
};

TEST_F(InMemoryPathTest, ThreeClipsDeliveredAtOncePlayInOrderWithoutOverlap) {
    ZavroAudioPlayer player("Default", components());
    mark_recording();
    const auto started = Clock::now();
    EXPECT_EQ(player.play_audio("wav", test::make_tone_wav(440, 0.25)), std::nullopt);
    EXPECT_EQ(player.current_backend(), Backend::decoding);
    ASSERT_TRUE(pump_until([&] { return player.current_backend() == Backend::in_memory; }, 2s));
    const auto first_started = Clock::now() - started;
    EXPECT_EQ(player.play_audio("", test::make_tone_wav(660, 0.25)), std::nullopt);
    EXPECT_EQ(player.play_audio(".WAV", test::make_tone_wav(990, 0.25)), std::nullopt);
    ASSERT_TRUE(pump_until([&] { return player.current_backend() == Backend::none; }, 5s));

    const auto runs = played_tones({440, 660, 990});
    ASSERT_EQ(runs.size(), 3u);
    const double order[] = {440, 660, 990};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i].frequency, order[i]);
        EXPECT_NEAR(static_cast<double>(runs[i].windows), 25, 2) << "clip " << i;
    }
    EXPECT_LE(recording.peak, 8001) << "two clips sounded at once";
    EXPECT_TRUE(temp_audio_files().empty()) << "the in-memory path needs no file";
    for (std::size_t i = 1; i < 3; ++i) {
        const std::size_t gap = runs[i].first_window - runs[i - 1].last_window - 1;
        std::cout << "[ figure ] gap between clips " << i << " and " << i + 1 << ": " << gap * 10
                  << " ms (10 ms windows)\n";
        EXPECT_LE(gap, 6u);
    }
    std::cout << "[ figure ] play_audio to the first clip playing: "
              << std::chrono::duration<double, std::milli>(first_started).count() << " ms\n";
}

TEST_F(InMemoryPathTest, TheLargestClipTakenStartsPromptlyWithBoundedMemory) {
    // 8 MiB of 48 kHz 16-bit mono: 87 s, which the output decodes to 44.1 kHz stereo.
    const Bytes largest =
        test::make_wav({1, 1, 48000, 16, false}, Bytes(audio::MAX_CLIP_BYTES - 44, 0));
    ASSERT_EQ(largest.size(), audio::MAX_CLIP_BYTES);
    auto timed = std::make_shared<TimedPosts>();
    AudioPlayerComponents parts = components();
    parts.post_to_ui = TimedPosts::around(timed, parts.post_to_ui);
    ZavroAudioPlayer player("Default", parts);
    const long before_kib = orlune::testing::resident_kib();
    orlune::testing::PeakResident peak;
    // Handed over as the remote client hands it: moved, not copied.
    std::string handed(largest.begin(), largest.end());
    const auto started = Clock::now();
    EXPECT_EQ(player.play_audio("wav", std::move(handed)), std::nullopt);
    const auto busy = Clock::now() - started;
    ASSERT_TRUE(pump_until([&] { return player.current_backend() == Backend::in_memory; }, 2s));
    const auto sounding = Clock::now() - started;
    pump_for(100ms);
    const long peak_kib = peak.stop();
    player.stop();
    std::cout << "[ figure ] largest clip (8 MiB WAV): play_audio held the UI thread "
              << in_ms(busy) << " ms, its start there " << in_ms(timed->longest)
              << " ms; sounding after " << in_ms(sounding) << " ms, peak resident " << peak_kib
              << " KiB (" << before_kib << " KiB before)\n";
    EXPECT_LT(busy, 2s);
    if (orlune::testing::RESIDENT_MEMORY_IS_MEANINGFUL) {
        // The copies of the clip and the decoder's work buffers (about ten
        // times the clip for a moment), not more.
        EXPECT_LT(peak_kib - before_kib, 16 * static_cast<long>(audio::MAX_CLIP_BYTES / 1024));
    }
}

TEST_F(InMemoryPathTest, AClipArrivingWhileAnotherPlaysWaitsForItsEnd) {
    ZavroAudioPlayer player("Default", components());
    mark_recording();
    EXPECT_EQ(player.play_audio("wav", test::make_tone_wav(440, 0.4)), std::nullopt);
    // Puts the second clip about 300 ms before the first one's end; a first run of fewer than 38
    // windows would mean that it was cut.
    pump_for(100ms);
    EXPECT_EQ(player.play_audio("wav", test::make_tone_wav(880, 0.2)), std::nullopt);
    EXPECT_EQ(player.current_backend(), Backend::in_memory);
    ASSERT_TRUE(pump_until([&] { return player.current_backend() == Backend::none; }, 5s));

    const auto runs = played_tones({440, 880});
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].frequency, 440);
    EXPECT_NEAR(static_cast<double>(runs[0].windows), 40, 2) << "the first clip played in full";
    EXPECT_EQ(runs[1].frequency, 880);
    EXPECT_NEAR(static_cast<double>(runs[1].windows), 20, 2);
    EXPECT_LE(recording.peak, 8001);
}

TEST_F(InMemoryPathTest, ClipsThatAreNotPlayableAreEachReportedOnceAndTheNextFollowsAtOnce) {
    const std::string text = "This is a text, not a sound.";
    Bytes random(5000);
    std::uint32_t seed = 12345;
    for (auto& byte : random) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    random[0] = 0x00;  // not by chance an MPEG sync
    // Ten minutes of 8 kHz 8-bit mono: 4.8 MB, decoded at 44.1 kHz stereo 106 MB.
    const Bytes ten_minutes =
        test::make_wav({1, 1, 8000, 8, false}, Bytes(std::size_t{8000} * 600, 0x80));
    Bytes oversized = test::make_tone_wav(440, 0.1);
    oversized.resize(audio::MAX_CLIP_BYTES + 1, 0);
    const std::pair<Bytes, std::string> cases[] = {
        {Bytes(text.begin(), text.end()), "the clip is not audio (28 bytes)."},
        {random, "the clip is not audio (5000 bytes)."},
        {looking_like("\x89PNG\r\n\x1a\n", 3000), "the clip is not audio (3000 bytes)."},
        {Bytes(), "the clip is empty."},
        {ten_minutes, "the clip lasts 600 seconds, longer than the 300 a spoken line can take."},
        // 12,000 frames of 26 ms: 313 s in 5 MB.
        {test::make_silent_mp3(12000),
         "the clip lasts 313 seconds, longer than the 300 a spoken line can take."},
        {oversized, "the clip is 9 MiB, larger than the 8 MiB a spoken line can take."},
        // Formats whose decoders would make hours of sound in memory from a few bytes.
        {test::make_flac({8000, 65536, 0}, {}, 4395),
         "the clip lasts 36004 seconds, longer than the 300 a spoken line can take."},
        {test::make_midi_note(3600),
         "the clip lasts 3600 seconds, longer than the 300 a spoken line can take."},
        {test::make_vorbis_ogg(1, 4),
         "the clip lasts 4096 seconds, longer than the 300 a spoken line can take."},
    };
    std::vector<std::string> reported;
    AudioPlayerComponents parts = components();
    parts.report_failure = [&](std::string error) { reported.push_back(std::move(error)); };
    ZavroAudioPlayer player("Default", parts);
    mark_recording();
    // Long enough that every case is queued before it ends.
    EXPECT_EQ(player.play_audio("wav", test::make_tone_wav(440, 1.0)), std::nullopt);
    for (const auto& [clip, why] : cases) {
        EXPECT_EQ(player.play_audio("wav", clip), std::nullopt) << "it waits for its turn";
    }
    // A FLAC clip whose length is known plays as any other.
    EXPECT_EQ(player.play_audio("flac", test::make_flac({}, test::tone_samples(660, 0.3, 8000))),
              std::nullopt);
    EXPECT_EQ(player.play_audio("wav", test::make_tone_wav(880, 0.2)), std::nullopt);
    ASSERT_TRUE(pump_until([&] { return player.current_backend() == Backend::none; }, 5s));

    std::vector<std::string> expected;
    for (const auto& [clip, why] : cases) {
        expected.push_back("Unable to play ZAVRO audio: " + why);
    }
    EXPECT_EQ(reported, expected);
    const auto runs = played_tones({440, 660, 880});
    ASSERT_EQ(runs.size(), 3u) << describe(runs);
    EXPECT_EQ(runs[0].frequency, 440);
    EXPECT_EQ(runs[1].frequency, 660);
    EXPECT_EQ(runs[2].frequency, 880);
    EXPECT_LE(runs[1].first_window - runs[0].last_window - 1, 6u);

    // What the refusals cost the window: each is told when nothing plays.
    Clock::duration longest{};
    orlune::testing::PeakResident peak;
    const long before_kib = orlune::testing::resident_kib();
    for (const auto& [clip, why] : cases) {
        const auto started = Clock::now();
        EXPECT_EQ(player.play_audio("wav", clip), "Unable to play ZAVRO audio: " + why);
        longest = std::max(longest, Clock::now() - started);
    }
    const long peak_kib = std::max(peak.stop(), orlune::testing::resident_kib());
    std::cout << "[ figure ] refusing the hostile clips (10 h of FLAC, a 1 h MIDI note, ...): "
              << "the window held at most "
              << std::chrono::duration<double, std::milli>(longest).count() << " ms, peak RSS +"
              << (peak_kib - before_kib) / 1024 << " MiB\n";
    if (orlune::testing::RESIDENT_MEMORY_IS_MEANINGFUL) {
        EXPECT_LT(peak_kib - before_kib, 64 * 1024);
    }

    // The longest clip taken, in the format that packs it smallest: 295 s of
    // FLAC in 500 bytes, decoded whole before it sounds.
    const Bytes longest_clip = test::make_flac({8000, 65536, 0}, {}, 36);
    ASSERT_EQ(audio::clip_problem(longest_clip), std::nullopt);
    {
        auto timed = std::make_shared<TimedPosts>();
        AudioPlayerComponents timed_parts = components();
        timed_parts.post_to_ui = TimedPosts::around(timed, timed_parts.post_to_ui);
        ZavroAudioPlayer flac_player("Default", timed_parts);
        const auto started = Clock::now();
        EXPECT_EQ(flac_player.play_audio("flac", longest_clip), std::nullopt);
        const auto busy = Clock::now() - started;
        ASSERT_TRUE(
            pump_until([&] { return flac_player.current_backend() == Backend::in_memory; }, 3s));
        const auto sounding = Clock::now() - started;
        std::cout << "[ figure ] longest clip (295 s of FLAC in " << longest_clip.size()
                  << " bytes): play_audio held the UI thread " << in_ms(busy)
                  << " ms, its start there " << in_ms(timed->longest) << " ms; sounding after "
                  << in_ms(sounding) << " ms\n";
        flac_player.stop();
    }

    // With nothing playing, the failure is returned instead, and told once.
    reported.clear();
    EXPECT_EQ(player.play_audio("wav", GARBAGE),
              "Unable to play ZAVRO audio: the clip is not audio (600 bytes).");
    EXPECT_TRUE(reported.empty());
}

// Holds what is posted to the UI thread (the decoded clips, the watcher's end
// reports) until the test lets it through.
struct HeldPosts : std::enable_shared_from_this<HeldPosts> {
    // Guards posts, which watcher threads fill while the test counts and releases.
    std::mutex lock;
    std::vector<std::function<void()>> posts;

    // Shares the holder with the watcher threads, which may outlive the test.
    audio::PostToUi poster() {
        return [self = shared_from_this()](std::function<void()> work) {
            std::lock_guard guard(self->lock);
            self->posts.push_back(std::move(work));
        };
    }
    std::size_t count() {
        std::lock_guard guard(lock);
        return posts.size();
    }
    void release() {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard guard(lock);
            due.swap(posts);
        }
        for (auto& work : due) {
            work();
        }
    }
    // Lets the newest through, ahead of the others.
    void release_newest() {
        std::function<void()> work;
        {
            std::lock_guard guard(lock);
            work = std::move(posts.back());
            posts.pop_back();
        }
        work();
    }
    // Waits for `count` posts, then lets them through.
    bool release_when(std::size_t wanted) {
        if (!pump_until([&] { return count() == wanted; }, 3s)) {
            return false;
        }
        release();
        return true;
    }
};

TEST_F(InMemoryPathTest, StopFreesTheStreamEmptiesTheQueueAndALateEndReportIsIgnored) {
    auto holder = std::make_shared<HeldPosts>();
    HeldPosts& held = *holder;
    AudioPlayerComponents parts = components();
    parts.post_to_ui = held.poster();
    ZavroAudioPlayer player("Default", parts);
    mark_recording();

    // A long clip cut short by stop: it stops sounding and the queue is gone.
    EXPECT_EQ(player.play_audio("wav", test::make_tone_wav(440, 1.0)), std::nullopt);
    EXPECT_EQ(player.play_audio("wav", test::make_tone_wav(660, 0.2)), std::nullopt);
    ASSERT_TRUE(held.release_when(1));  // the first clip decoded: it plays
    EXPECT_EQ(player.current_backend(), Backend::in_memory);
    ASSERT_TRUE(held.release_when(1));  // the second decoded while the first plays
    pump_for(200ms);
    player.stop();
    EXPECT_EQ(player.current_backend(), Backend::none);
    pump_for(100ms);
    EXPECT_EQ(held.count(), 0u) << "a stopped clip reports no end";

    // A clip whose end report is already posted when stop comes.
    EXPECT_EQ(player.play_audio("wav", test::make_tone_wav(660, 0.1)), std::nullopt);
    ASSERT_TRUE(held.release_when(1));
    ASSERT_TRUE(pump_until([&] { return held.count() == 1; }, 3s));
    player.stop();
    EXPECT_EQ(player.play_audio("wav", test::make_tone_wav(880, 0.5)), std::nullopt);
    ASSERT_TRUE(pump_until([&] { return held.count() == 2; }, 3s));
    held.release_newest();  // the new clip decoded: it plays
    EXPECT_EQ(player.current_backend(), Backend::in_memory);
    held.release();  // the stopped clip's report arrives late
    EXPECT_EQ(player.current_backend(), Backend::in_memory) << "the late report ended a new clip";
    ASSERT_TRUE(held.release_when(1));
    EXPECT_EQ(player.current_backend(), Backend::none);

    const auto runs = played_tones({440, 660, 880});
    ASSERT_EQ(runs.size(), 3u) << describe(runs);
    EXPECT_EQ(runs[0].frequency, 440);
    EXPECT_LT(runs[0].windows, 40u) << "stop cut the long clip";
    EXPECT_EQ(runs[1].frequency, 660);
    EXPECT_NEAR(static_cast<double>(runs[1].windows), 10, 2)
        << "the queued 0.2 s clip never played";
    EXPECT_EQ(runs[2].frequency, 880);
    EXPECT_NEAR(static_cast<double>(runs[2].windows), 50, 2);
}

// ---- Device choice -----------------------------------------------------------

// An output whose device list the test sets; it records the chosen positions.
class DeviceListOutput : public audio::SoundOutput {
public:
    std::vector<std::string> names;
    bool fail_listing = false;
    bool fail_setting = false;
    std::vector<std::size_t> chosen;

    std::vector<std::string> device_names() override {
        if (fail_listing) {
            throw audio::SoundOutputError("no list");
        }
        return names;
    }
    void set_device(std::size_t position) override {
        // Noted before the throw, so a position that could not be set is in the list as well.
        chosen.push_back(position);
        if (fail_setting) {
            throw audio::SoundOutputError("cannot open");
        }
    }
    std::unique_ptr<audio::SoundStream> make_stream(const std::uint8_t*, std::size_t) override {
        return nullptr;
    }
    void suspend() noexcept override {}
};

TEST(AudioPlayerDevices, ChoosesByTheMatchingRuleAndCountsPositionsInTheNormalisedList) {
    // The third name has the same key as the first and drops out. What is left is numbered from 1:
    // Speakers 1, Headphones 2, HDMI Output 3, Default Device 4.
    const std::vector<std::string> listed = {"Speakers (USB Audio)", "Headphones",
                                             "speakers usb audio", "HDMI Output", "Default Device"};
    const std::pair<const char*, std::size_t> cases[] = {
        {"Headphones", 2},
        {"HDMI", 3},                 // the repeated key is left out of the numbering
        {"Speakers-USB-Audio!", 1},  // differs only in punctuation and case
        {"speakers usb audio", 1},   // the later spelling is not in the list
        {"Nothing Like It", 1},      // no match: the first device
        {"   ", 4},                  // blank means "Default"
        {"", 4},
    };
    // A player chooses its device as it is built, so each case gets a new output and must see
    // exactly one choice.
    for (const auto& [wanted, position] : cases) {
        auto output = std::make_shared<DeviceListOutput>();
        output->names = listed;
        AudioPlayerComponents parts = toolkit_parts();
        parts.sound_output = output;
        ZavroAudioPlayer player(wanted, parts);
        EXPECT_EQ(output->chosen, (std::vector<std::size_t>{position})) << '"' << wanted << '"';
    }
}

TEST(AudioPlayerDevices, ListingOrSettingFailuresLeaveThePlayerUsable) {
    auto output = std::make_shared<DeviceListOutput>();
    output->names = {"A", "B"};
    AudioPlayerComponents parts = toolkit_parts();
    parts.sound_output = output;
    ZavroAudioPlayer player("B", parts);
    output->fail_setting = true;
    // B was position 2 when the player was built; A adds position 1 although setting it fails. The
    // two calls after it add nothing, which gives {2, 1}.
    player.set_output_device("A");  // ignored failure
    output->fail_listing = true;
    player.set_output_device("B");  // nothing listed: nothing chosen
    output->names.clear();
    output->fail_listing = false;
    player.set_output_device("B");  // an empty list: nothing chosen
    EXPECT_EQ(output->chosen, (std::vector<std::size_t>{2, 1}));

    auto unlisted = std::make_shared<DeviceListOutput>();
    unlisted->fail_listing = true;
    parts.sound_output = unlisted;
    ZavroAudioPlayer without_memory("B", parts);
    without_memory.set_output_device("A");
    EXPECT_TRUE(unlisted->chosen.empty()) << "a list that fails at start turns the path off";
}

// ---- Without a playback path, and the system sound path -----------------------

TEST(AudioPlayerFailures, WithoutAnyPathTheNormalisedFormatIsNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {".MP3", "Unable to play ZAVRO audio format .mp3; no media backend is available."},
        {"", "Unable to play ZAVRO audio format .wav; no media backend is available."},
        {"..\\OGG/", "Unable to play ZAVRO audio format .ogg; no media backend is available."},
    };
    for (const auto& [file_type, message] : cases) {
        ZavroAudioPlayer player("Default", toolkit_parts());
        EXPECT_EQ(player.play_audio(file_type, test::make_vorbis_ogg(8000, 10)),
                  std::optional<std::string>(message));
        EXPECT_EQ(player.current_backend(), Backend::none);
    }
    EXPECT_TRUE(temp_audio_files().empty());
}

// PlaySound cannot run here: this records what it was asked to play.
class FakeSystemSound : public audio::SystemSoundPlayer {
public:
    // Returned by each play_file until the test resets it; empty means the file was taken.
    std::optional<std::string> failure;
    std::vector<Bytes> played;  // the file's bytes when it was handed over
    int stops = 0;

    std::optional<std::string> play_file(const fs::path& path) override {
        // The file is read at once, as the player removes it when the clip ends. Failed clips are
        // counted as well.
        played.push_back(read_file(path));
        return failure;
    }
    void stop() noexcept override { ++stops; }
};

TEST(AudioPlayerSystemSound, TimesEachWavClipAndReportsItsFailures) {
    auto system_sound = std::make_shared<FakeSystemSound>();
    AudioPlayerComponents parts = toolkit_parts();
    parts.system_sound = system_sound;
    ZavroAudioPlayer player("Default", parts);

    EXPECT_EQ(player.play_audio("wav", GARBAGE),
              "Unable to play ZAVRO audio: the clip is not audio (600 bytes).");
    // A WAV clip without a length is refused before any path sees it.
    const char* no_length =
        "Unable to play ZAVRO audio: the length of the WAV clip cannot be read "
        "from it.";
    EXPECT_EQ(player.play_audio("wav", looking_like(std::string_view("RIFF\x10\0\0\0WAVE", 12))),
              no_length);
    EXPECT_EQ(player.play_audio("wav", test::make_wav({1, 1, 0, 16}, Bytes(100))), no_length);
    EXPECT_TRUE(system_sound->played.empty()) << "no file is made without a duration";
    EXPECT_EQ(player.play_audio("mp3", test::make_silent_mp3(10)),
              "Unable to play ZAVRO audio format .mp3; no media backend is available.");

    system_sound->failure = "device busy";
    const Bytes short_clip = test::make_tone_wav(440, 0.1, 8000);
    EXPECT_EQ(player.play_audio("wav", short_clip), "Unable to play ZAVRO audio: device busy");
    EXPECT_TRUE(temp_audio_files().empty()) << "the failed clip's file is removed";

    system_sound->failure.reset();
    const Bytes empty_clip = test::make_wav({1, 1, 8000, 16}, Bytes());
    const auto started = Clock::now();
    EXPECT_EQ(player.play_audio("", short_clip), std::nullopt);
    EXPECT_EQ(player.play_audio("WAV", empty_clip), std::nullopt);
    EXPECT_EQ(player.current_backend(), Backend::system_sound);
    ASSERT_EQ(temp_audio_files().size(), 1u);
    EXPECT_EQ(temp_audio_files()[0].extension(), ".wav");
    ASSERT_TRUE(pump_until([&] { return system_sound->played.size() == 3; }, 2s));
    EXPECT_GE(Clock::now() - started, 150ms) << "0.1 s plus 50 ms";
    ASSERT_TRUE(pump_until([&] { return player.current_backend() == Backend::none; }, 2s));
    EXPECT_GE(Clock::now() - started, 200ms) << "an empty clip still runs 50 ms";
    EXPECT_EQ(system_sound->played[1], short_clip);
    EXPECT_EQ(system_sound->played[2], empty_clip);
    EXPECT_TRUE(temp_audio_files().empty());

    // stop cancels the timer, silences the player and removes the file.
    EXPECT_EQ(player.play_audio("wav", short_clip), std::nullopt);
    EXPECT_EQ(player.play_audio("wav", short_clip), std::nullopt);
    const int stops_before = system_sound->stops;
    player.stop();
    EXPECT_EQ(system_sound->stops, stops_before + 1);
    EXPECT_TRUE(temp_audio_files().empty());
    pump_for(300ms);
    EXPECT_EQ(system_sound->played.size(), 4u) << "nothing started after stop";
    EXPECT_EQ(player.current_backend(), Backend::none);
}

}  // namespace
}  // namespace orlune::gui
