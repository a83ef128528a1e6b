// SPDX-License-Identifier: MIT
#pragma once

// The queued audio player: plays the remote service's clips strictly one after
// another. A clip starts only once the clip before it has ended; clips that
// arrive meanwhile wait in a queue. Each clip is tried on three paths in
// order: from memory on the chosen output device, the system sound player
// (WAV only, and only without a media control), then the hidden media control.
//
// The toolkit's parts (media control, timers, the hop to the UI thread) come
// in through the ports of playback_ports.h; the player itself never includes
// the toolkit.
//
// A clip for the in-memory path is decoded on the decoder's worker (see
// clip_decoder.h), the next one while the current one plays, so the window
// never waits for a decoder and one clip follows another without a gap.
//
// Threads: every method runs on the UI thread, and so do the timer handlers,
// on_media_finished, _finish_sound_playback and _on_decoded. The watcher
// thread of a clip played from memory only posts its end report here (see
// sound_playback.h); the decoder's worker only posts its results.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/audio/clip_decoder.h"
#include "orlune/audio/playback_ports.h"
#include "orlune/audio/sound_output.h"
#include "orlune/audio/sound_playback.h"
#include "orlune/audio/system_sound_player.h"
#include "orlune/common/device_names.h"

namespace orlune::audio {

// How long a clip on the media path may run before it counts as ended: a
// control that loaded a file it cannot play may never report the end.
struct MediaStallLimit {
    double duration_factor = 2.0;
    std::chrono::milliseconds grace{5000};
    std::chrono::milliseconds unknown_duration{120000};  // when no length is known
};

// What the player plays through; absent paths are skipped. The timer factory
// and the hop to the UI thread are required.
struct AudioPlayerComponents {
    std::shared_ptr<SoundOutput> sound_output;        // the in-memory path, or none
    std::shared_ptr<SystemSoundPlayer> system_sound;  // or none
    MediaControlFactory make_media_control;           // or none
    TimerFactory make_timer;
    PostToUi post_to_ui;
    MediaStallLimit media_stall_limit;
    // Told, on the UI thread, the error text of every clip that fails while
    // play_audio cannot return it: a clip started at the end of an earlier
    // one, or one that failed before a later clip started. So each failed clip
    // is told once. May be empty.
    std::function<void(std::string error)> report_failure;
};

class ZavroAudioPlayer {
public:
    // decoding: nothing sounds yet, the next clip is being decoded.
    enum class Backend { none, decoding, in_memory, system_sound, media };

    // Starts idle on the given output device. UI thread.
    ZavroAudioPlayer(std::string_view output_device, AudioPlayerComponents components);
    ~ZavroAudioPlayer();
    ZavroAudioPlayer(const ZavroAudioPlayer&) = delete;
    ZavroAudioPlayer& operator=(const ZavroAudioPlayer&) = delete;

    // Chooses the in-memory path's output device by name; never fails. UI thread.
    void set_output_device(std::string_view device_name);
    // Queues the clip (an empty file type means "wav") and starts the next clip
    // if idle. An error text when nothing could be started and a clip failed.
    // UI thread; never throws.
    std::optional<std::string> play_audio(std::string_view file_type, std::string audio);
    // The same over a copy of the bytes.
    std::optional<std::string> play_audio(std::string_view file_type,
                                          std::span<const std::uint8_t> audio);
    // Ends the playing clip, empties the queue, discards the clip being
    // decoded and removes the temporary file. UI thread.
    void stop();
    // stop, and joins the decoder's worker (which may first end the decode
    // under way); the in-memory path is off afterwards. UI thread.
    void close();
    // The media control reported the end of its clip. UI thread.
    void on_media_finished();

    // The path playing now; none when idle. UI thread.
    Backend current_backend() const { return _current_backend; }
    // The clip's duration in seconds, or none. Any thread.
    static std::optional<double> _wav_duration_seconds(std::span<const std::uint8_t> audio);

private:
    struct PendingClip {
        std::string file_type;
        std::string audio;
    };
    // The clip after the current one, taken from the queue and checked:
    // being decoded, or decoded (with a stream, or none when it cannot play
    // from memory).
    struct NextClip {
        std::uint64_t ticket = 0;
        std::string file_type;
        bool decoded = false;
        DecodedClip result;
    };
    using Playback = internal::ZavroSoundPlayback;

    // Starts the next playable clip when idle and has the one after it
    // decoded. The error of the last failed clip when nothing plays or is
    // being decoded and `return_last` is set; every other failure goes to
    // report_failure.
    std::optional<std::string> _start_next_audio_if_idle(bool return_last = false);
    // Takes the queue's first clip for the in-memory path; the reason it is
    // not played when it fails the checks.
    std::optional<std::string> _take_next_for_decoding();
    std::optional<std::string> _start_decoded(NextClip& next);
    void _on_decoded(DecodedClip result);
    std::optional<std::string> _start_from_file(PendingClip& clip);
    std::optional<std::string> _start_media(const PendingClip& clip, const std::string& ext);
    Playback::FinishFunction _on_sound_finished();
    void _finish_sound_playback(const std::shared_ptr<Playback>& playback);
    void _on_finish_timer();
    void _on_media_watchdog();
    void _end_media_clip();
    std::optional<std::filesystem::path> _write_audio_file(const PendingClip& clip,
                                                           const std::string& ext,
                                                           std::string& error);
    void _cleanup_current_temp_path();
    static void _cleanup_path(const std::filesystem::path& path);
    void _rest_output_if_unused();

    std::shared_ptr<Playback> _current_sound;
    Backend _current_backend = Backend::none;
    std::optional<std::filesystem::path> _current_temp_path;
    std::unique_ptr<OneShotTimer> _finish_timer;
    std::deque<PendingClip> _pending_audio;
    std::optional<NextClip> _next;
    std::uint64_t _last_ticket = 0;
    std::shared_ptr<SoundOutput> _sound_output;
    std::unique_ptr<ClipDecoder> _decoder;  // while the in-memory path is on
    std::vector<std::string> _device_names;
    std::unique_ptr<MediaControl> _media_ctrl;

    std::shared_ptr<SystemSoundPlayer> _system_sound;
    TimerFactory _make_timer;
    PostToUi _post_to_ui;
    MediaStallLimit _media_stall_limit;
    std::function<void(std::string)> _report_failure;
    std::unique_ptr<OneShotTimer> _media_watchdog;
    std::chrono::steady_clock::time_point _media_started;
    std::optional<std::chrono::milliseconds> _media_expected;
    // Posted end reports hold it weakly: they are dropped once the player is gone.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace orlune::audio
