// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <set>

#include "audio/clip_builders.h"
#include "audio/mp3_builder.h"
#include "audio/wav_builder.h"
#include "gui/audio_player/wx_test_support.h"
#include "orlune/audio/zavro_audio_player.h"
#include "orlune/gui/audio_player/wx_playback_parts.h"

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

// Matches on the name prefix alone, so a file left by another run counts as well. The set's sorted
// order makes the result independent of the order in which the directory lists its entries.
std::set<fs::path> temp_audio_files() {
    std::set<fs::path> found;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
        // A search from the end limited to position 0 can only match at the start, so this is a
        // prefix test.
        if (entry.path().filename().string().rfind("orlune-zavro-", 0) == 0) {
            found.insert(entry.path());
        }
    }
    return found;
}

class MediaPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "audio");
        // The tests count files, so one already there would be taken for theirs. A fatal failure
        // here skips the test body, but TearDown still runs, with `player` null.
        ASSERT_TRUE(temp_audio_files().empty());
    }
    void TearDown() override {
        // The player goes first because the control factory was given `frame`. Destroying a
        // top-level window is deferred, so the events pumped afterwards let it go before the
        // folder is checked.
        player.reset();
        frame->Destroy();
        pump_for(20ms);
        EXPECT_TRUE(temp_audio_files().empty()) << "temporary files were left behind";
    }

    // Watches the temporary folder while the player plays, noting every file
    // seen in the order it first appeared, until the player is idle.
    bool play_out(std::chrono::milliseconds limit) {
        // The sampling sits in the condition, which pump_until evaluates before each dispatch. The
        // folder is therefore read about every 2 ms, and once more in the pass that finds the
        // player idle.
        return pump_until(
            [&] {
                for (const fs::path& path : temp_audio_files()) {
                    // A vector with a linear search keeps the order of first appearance, which a
                    // set of paths would lose.
                    if (std::find(seen.begin(), seen.end(), path) == seen.end()) {
                        seen.push_back(path);
                    }
                }
                return player->current_backend() == Backend::none;
            },
            limit);
    }

    wxFrame* frame = nullptr;
    std::unique_ptr<ZavroAudioPlayer> player;
    std::vector<fs::path> seen;
};

TEST_F(MediaPathTest, AWavAndAnMp3ClipPlayAndFinishInOrderThroughTheMediaControl) {
    AudioPlayerComponents parts = toolkit_parts();  // no in-memory path, no system sound player
    parts.make_media_control = wx_media_control_factory(frame);
    // With these values a 0.3 s clip would be given up only after 2 × 0.3 + 10 = 10.6 s. That is
    // past the 8 s given to play_out, so a missing end report fails the test instead of being
    // hidden by the stall limit.
    parts.media_stall_limit = {2.0, 10s, 30s};  // far away: the control's own end counts
    player = std::make_unique<ZavroAudioPlayer>("Default", parts);

    const Bytes wav = test::make_tone_wav(440, 0.3);
    const auto started = Clock::now();
    EXPECT_EQ(player->play_audio("wav", wav), std::nullopt);
    ASSERT_EQ(player->current_backend(), Backend::media);
    EXPECT_EQ(player->play_audio(".MP3", test::make_silent_mp3(20)), std::nullopt);
    // Taken before any event is pumped, so the first clip cannot have ended yet and the queued MP3
    // must not have a file.
    const std::set<fs::path> first = temp_audio_files();
    ASSERT_EQ(first.size(), 1u) << "only the playing clip has a file";

    ASSERT_TRUE(play_out(8s));
    const auto elapsed = Clock::now() - started;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], *first.begin());
    EXPECT_EQ(seen[0].extension(), ".wav");
    EXPECT_EQ(seen[1].extension(), ".mp3");
    // The lower bound leaves 100 ms of slack under the nominal 0.8 s.
    EXPECT_GE(elapsed, 700ms) << "both clips played in full (0.3 s + 0.5 s)";
    EXPECT_LT(elapsed, 8s);
    EXPECT_TRUE(temp_audio_files().empty());
}

TEST_F(MediaPathTest, AClipTheControlCannotPlayDoesNotHoldUpTheNextOne) {
    AudioPlayerComponents parts = toolkit_parts();
    parts.make_media_control = wx_media_control_factory(frame);
    // Short limits keep a silent failure cheap: 1 s for a clip of unknown length, and 2 × 0.2 +
    // 0.3 = 0.7 s for the WAV clip, well within the 6 s below.
    parts.media_stall_limit = {2.0, 300ms, 1s};
    player = std::make_unique<ZavroAudioPlayer>("Default", parts);

    // A Vorbis header and packets that no decoder reads.
    const Bytes broken_ogg = test::make_vorbis_ogg(8000, 10);
    const std::optional<std::string> error = player->play_audio("ogg", broken_ogg);
    if (error) {  // the control may refuse the file at once...
        EXPECT_EQ(*error, "Unable to load ZAVRO audio format .ogg.");
    }
    // ...or load it and never finish: either way the next clip plays.
    EXPECT_EQ(player->play_audio("wav", test::make_tone_wav(440, 0.2)), std::nullopt);
    ASSERT_TRUE(play_out(6s));
    ASSERT_FALSE(seen.empty());
    // Only the last file is checked, since the refused or stalled clip may or may not have been
    // seen before it.
    EXPECT_EQ(seen.back().extension(), ".wav");
}

// A control that loads everything and never reports an end, as a control
// does with a file it cannot decode.
class SilentMediaControl : public audio::MediaControl {
public:
    // Shared between the test and the control, because the player owns the control and the test
    // needs the record whatever the control's lifetime. `refuse` is read at each load, so a test
    // can change it midway.
    struct Log {
        std::vector<fs::path> loaded;
        std::vector<Clock::time_point> load_times;
        int stops = 0;
        bool refuse = false;
    };
    explicit SilentMediaControl(std::shared_ptr<Log> log) : _log(std::move(log)) {}
    bool load(const fs::path& path) override {
        // Recorded before the answer is given, so refused files are listed too.
        _log->loaded.push_back(path);
        _log->load_times.push_back(Clock::now());
        EXPECT_TRUE(fs::exists(path));
        return !_log->refuse;
    }
    void play() override {}
    void stop() override { ++_log->stops; }
    std::optional<std::chrono::milliseconds> length() override { return std::nullopt; }

private:
    std::shared_ptr<Log> _log;
};

TEST_F(MediaPathTest, AClipThatNeverFinishesCountsAsEndedPastItsBound) {
    auto log = std::make_shared<SilentMediaControl::Log>();
    AudioPlayerComponents parts = toolkit_parts();
    // The end callback is dropped, which leaves the player's own time bound as the only way for a
    // clip to end.
    parts.make_media_control = [log](std::function<void()>) {
        return std::make_unique<SilentMediaControl>(log);
    };
    // The 0.1 s WAV clip gets 2 × 100 + 100 = 300 ms; the MP3 clip, for which the control gives no
    // length, gets the flat 400 ms.
    parts.media_stall_limit = {2.0, 100ms, 400ms};
    player = std::make_unique<ZavroAudioPlayer>("Default", parts);

    EXPECT_EQ(player->play_audio("wav", test::make_tone_wav(440, 0.1)), std::nullopt);  // 300 ms
    EXPECT_EQ(player->play_audio("mp3", test::make_silent_mp3(4)),
              std::nullopt);  // unknown: 400 ms
    ASSERT_TRUE(play_out(3s));
    ASSERT_EQ(log->loaded.size(), 2u);
    // The second load happens once the first clip is given up, so the difference between the load
    // times measures the first bound.
    const auto first_bound = log->load_times[1] - log->load_times[0];
    EXPECT_GE(first_bound, 300ms);
    EXPECT_LT(first_bound, 1000ms);
    EXPECT_GE(Clock::now() - log->load_times[1], 400ms);
    EXPECT_EQ(log->stops, 2) << "each stalled clip was stopped";
    player->on_media_finished();  // a late end report changes nothing
    EXPECT_EQ(player->current_backend(), Backend::none);

    // A clip that is no audio never reaches the control.
    EXPECT_EQ(player->play_audio("mp3", Bytes{1, 2, 3}),
              "Unable to play ZAVRO audio: the clip is not audio (3 bytes).");
    // An unchanged count shows that the check came before the load.
    EXPECT_EQ(log->loaded.size(), 2u);

    log->refuse = true;
    EXPECT_EQ(player->play_audio(".OGG", test::make_vorbis_ogg(8000, 10)),
              "Unable to load ZAVRO audio format .ogg.");
    EXPECT_EQ(log->loaded.back().extension(), ".ogg");
    EXPECT_TRUE(temp_audio_files().empty()) << "the refused clip's file is removed";
}

}  // namespace
}  // namespace orlune::gui
