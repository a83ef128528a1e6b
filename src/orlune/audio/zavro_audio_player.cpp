// SPDX-License-Identifier: MIT
#include "orlune/audio/zavro_audio_player.h"

#include <cmath>

#include "orlune/audio/clip_check.h"
#include "orlune/audio/temp_audio_file.h"
#include "orlune/audio/wav_header.h"
#include "orlune/common/text.h"

namespace orlune::audio {

namespace {
using std::chrono::milliseconds;

// Plays queued clips one at a time through _start_next_audio_if_idle, which play_audio, a finished
// decode and the end-of-clip handlers call. A clip moves from _pending_audio into _next, where its
// decode result waits for the current clip to end; a clip that cannot play from memory, or a
// player without a decoder, uses a temporary file with the system sound player or the media
// control. _current_backend is the state they share: an end handler must set it to none before it
// asks for the next clip, or the player still counts as busy.
std::span<const std::uint8_t> bytes_of(const std::string& clip) {
    return {reinterpret_cast<const std::uint8_t*>(clip.data()), clip.size()};
}

// The one place where a failing playback part (the sound output, the media
// control or its factory) is caught: the call's result, or nothing. A part
// that fails is skipped and the player goes on with the next best path.
template <typename Call>
auto attempt(Call&& call) noexcept -> std::optional<decltype(call())> {
    try {
        return call();
    } catch (...) {
        return std::nullopt;
    }
}

// The same for a call without a result: whether it returned.
template <typename Call>
bool attempt_void(Call&& call) noexcept {
    return attempt([&] {
               call();
               return true;
           })
        .has_value();
}
}  // namespace

ZavroAudioPlayer::ZavroAudioPlayer(std::string_view output_device, AudioPlayerComponents components)
    : _sound_output(std::move(components.sound_output)),
      _system_sound(std::move(components.system_sound)),
      _make_timer(std::move(components.make_timer)),
      _post_to_ui(std::move(components.post_to_ui)),
      _media_stall_limit(components.media_stall_limit),
      _report_failure(std::move(components.report_failure)) {
    if (_sound_output) {
        // Asking for the names doubles as a test of the output: if it throws, the output is
        // dropped and, with no decoder made, clips take the file paths.
        if (auto names = attempt([&] { return _sound_output->device_names(); })) {
            _device_names = common::normalize_device_names(*names);
        } else {
            _sound_output = nullptr;  // the in-memory path is off for this player
        }
    }
    if (_sound_output) {
        // Delivers only while open, and close runs before the player is gone.
        _decoder = std::make_unique<ClipDecoder>(
            _sound_output, _post_to_ui,
            [this](DecodedClip result) { _on_decoded(std::move(result)); });
    }
    if (components.make_media_control) {
        _media_ctrl = attempt([&] {
                          return components.make_media_control([this] { on_media_finished(); });
                      }).value_or(nullptr);
    }
    set_output_device(output_device);
}

ZavroAudioPlayer::~ZavroAudioPlayer() {
    close();
}

void ZavroAudioPlayer::set_output_device(std::string_view device_name) {
    std::string wanted = common::trim(device_name);
    if (wanted.empty()) {
        wanted = common::DEFAULT_OUTPUT_DEVICE;
    }
    if (!_sound_output) {
        return;
    }
    // The names are read afresh so that the index fits the present list; a failed reading gives an
    // empty list and leaves the device as it was.
    _device_names = common::normalize_device_names(attempt([&] {
                                                       return _sound_output->device_names();
                                                   }).value_or(std::vector<std::string>{}));
    if (_device_names.empty()) {
        return;
    }
    // Devices are numbered from 1 for set_device: a match at index 2 selects device 3, and a name
    // without a match selects device 1.
    const std::size_t index = common::match_device_name(_device_names, wanted).value_or(0);
    // On failure playback goes on with the device set before.
    (void)attempt_void([&] { _sound_output->set_device(index + 1); });
}

std::optional<std::string> ZavroAudioPlayer::play_audio(std::string_view file_type,
                                                        std::span<const std::uint8_t> audio) {
    return play_audio(file_type, std::string(audio.begin(), audio.end()));
}

// An empty return means only that there is no failure to tell here: the clip may be playing,
// waiting or still being decoded, and a later failure goes to _report_failure.
std::optional<std::string> ZavroAudioPlayer::play_audio(std::string_view file_type,
                                                        std::string audio) {
    try {
        _pending_audio.push_back(
            {file_type.empty() ? std::string("wav") : std::string(file_type), std::move(audio)});
        return _start_next_audio_if_idle(true);
    } catch (const std::exception& error) {
        return std::string("Unable to play ZAVRO audio: ") + error.what();
    }
}

// Loops until a pass has nothing left to do. Idle with clips A and B queued, it first hands A to
// the decoder and leaves with the backend at decoding; once A's result is in, the next call starts
// A, then hands B over while A plays.
std::optional<std::string> ZavroAudioPlayer::_start_next_audio_if_idle(bool return_last) {
    std::vector<std::string> failures;
    for (;;) {
        // Decoding counts as idle because nothing sounds yet, so a finished decode may start at
        // once.
        const bool idle =
            _current_backend == Backend::none || _current_backend == Backend::decoding;
        if (idle && _next && _next->decoded) {
            NextClip next = std::move(*_next);
            _next.reset();
            // Set to none first: only a successful start names a new backend, and after a failure
            // the loop tries the following clip.
            _current_backend = Backend::none;
            if (std::optional<std::string> error = _start_decoded(next)) {
                failures.push_back(std::move(*error));
            }
            continue;
        }
        // At most one clip is decoded ahead, so a filled _next leaves the rest in the queue.
        if (_next || _pending_audio.empty()) {
            break;
        }
        // The next clip is decoded while the current one plays.
        if (_decoder) {
            if (std::optional<std::string> error = _take_next_for_decoding()) {
                failures.push_back(std::move(*error));
            }
            continue;
        }
        if (!idle) {
            break;
        }
        PendingClip clip = std::move(_pending_audio.front());
        _pending_audio.pop_front();
        if (std::optional<std::string> error = _start_from_file(clip)) {
            failures.push_back(std::move(*error));
        }
    }
    // Nothing sounds but a clip is with the decoder: this state lets _on_decoded start it as soon
    // as its result arrives.
    if (_current_backend == Backend::none && _next) {
        _current_backend = Backend::decoding;
    }
    // Called once the backend is settled, so the output is not suspended between two clips when
    // the second has already started from memory.
    _rest_output_if_unused();
    // Each failure is told once: the last one by the caller when nothing
    // started and the caller returns it, every other one here.
    std::optional<std::string> returned;
    // With failures A and B and nothing started, the caller gets B and _report_failure gets A; if
    // a later clip plays or is being decoded, both go to _report_failure.
    if (_current_backend == Backend::none && return_last && !failures.empty()) {
        returned = std::move(failures.back());
        failures.pop_back();
    }
    if (_report_failure) {
        for (std::string& failure : failures) {
            _report_failure(std::move(failure));
        }
    }
    return returned;
}

std::optional<std::string> ZavroAudioPlayer::_take_next_for_decoding() {
    PendingClip clip = std::move(_pending_audio.front());
    _pending_audio.pop_front();
    if (std::optional<std::string> problem = clip_problem(bytes_of(clip.audio))) {
        return "Unable to play ZAVRO audio: " + *problem;
    }
    _next = NextClip{};
    // Tickets tell a late result from the awaited one: if stop drops clip 4 and clip 5 follows,
    // the result with ticket 4 is refused in _on_decoded.
    _next->ticket = ++_last_ticket;
    _next->file_type = std::move(clip.file_type);
    _decoder->decode(_next->ticket, std::move(clip.audio));
    return std::nullopt;
}

void ZavroAudioPlayer::_on_decoded(DecodedClip result) {
    if (!_next || _next->decoded || _next->ticket != result.ticket) {
        return;  // stopped meanwhile: the stream is freed here
    }
    _next->decoded = true;
    _next->result = std::move(result);
    // While another clip sounds, the result just waits in _next; that clip's end handler picks it
    // up.
    if (_current_backend == Backend::decoding) {
        (void)_start_next_audio_if_idle();
    }
}

std::optional<std::string> ZavroAudioPlayer::_start_decoded(NextClip& next) {
    DecodedClip& result = next.result;
    if (result.stream) {
        std::shared_ptr<Playback> playback =
            attempt([&] {
                return Playback::start(result.stream, result.bytes, _on_sound_finished());
            }).value_or(nullptr);
        if (playback) {
            _current_sound = std::move(playback);
            _current_backend = Backend::in_memory;
            return std::nullopt;
        }
    }
    // The decoder was given the clip's bytes, so they are taken back out of the result to be
    // written to a file.
    PendingClip clip{std::move(next.file_type), std::move(*result.bytes)};
    result.stream.reset();
    return _start_from_file(clip);
}

// On success the backend is set, with the temporary path; on an error text both stay as they were,
// so the queue loop can go on to the next clip.
std::optional<std::string> ZavroAudioPlayer::_start_from_file(PendingClip& clip) {
    if (std::optional<std::string> problem = clip_problem(bytes_of(clip.audio))) {
        return "Unable to play ZAVRO audio: " + *problem;
    }
    // The file-based paths take anything: a clip that is no audio would sit
    // in the media control without ever ending.
    if (std::optional<std::string> problem = format_problem(bytes_of(clip.audio))) {
        return "Unable to play ZAVRO audio: " + *problem;
    }
    const std::string ext = normalize_audio_ext(clip.file_type);
    if (ext == "wav" && _system_sound && !_media_ctrl) {
        // The system player does not tell when it ends, so without a duration there would be no
        // moment to start the next clip.
        const std::optional<double> duration = _wav_duration_seconds(bytes_of(clip.audio));
        if (!duration) {
            return "Unable to determine ZAVRO WAV duration for queued playback.";
        }
        std::string write_error;
        const std::optional<std::filesystem::path> written =
            _write_audio_file(clip, ext, write_error);
        if (!written) {
            return write_error;
        }
        const std::filesystem::path& path = *written;
        if (std::optional<std::string> error = _system_sound->play_file(path)) {
            // _current_temp_path does not hold this file yet, so no later cleanup would delete it.
            _cleanup_path(path);
            return "Unable to play ZAVRO audio: " + *error;
        }
        _current_backend = Backend::system_sound;
        _current_temp_path = path;
        // The timer ends the clip and deletes its file, so 50 ms are added to the whole
        // milliseconds as a margin: 1.2345 s gives 1234 + 50 = 1284 ms.
        const auto delay = static_cast<milliseconds::rep>(std::floor(*duration * 1000.0)) + 50;
        _finish_timer = _make_timer([this] { _on_finish_timer(); });
        _finish_timer->start(milliseconds(std::max<milliseconds::rep>(1, delay)));
        return std::nullopt;
    }

    if (!_media_ctrl) {
        return "Unable to play ZAVRO audio format ." + ext + "; no media backend is available.";
    }
    return _start_media(clip, ext);
}

std::optional<std::string> ZavroAudioPlayer::_start_media(const PendingClip& clip,
                                                          const std::string& ext) {
    std::string write_error;
    const std::optional<std::filesystem::path> written = _write_audio_file(clip, ext, write_error);
    if (!written) {
        return write_error;
    }
    const std::filesystem::path& path = *written;
    const bool loaded = attempt([&] { return _media_ctrl->load(path); }).value_or(false);
    if (!loaded) {
        _cleanup_path(path);
        return "Unable to load ZAVRO audio format ." + ext + ".";
    }
    _current_backend = Backend::media;
    _current_temp_path = path;
    _media_ctrl->play();

    // A control that loaded a file it cannot play never reports its end: past
    // a generous bound the clip counts as ended.
    _media_started = std::chrono::steady_clock::now();
    // Cleared so that the length of an earlier clip cannot set this one's bound.
    _media_expected.reset();
    if (ext == "wav") {
        if (const std::optional<double> duration = _wav_duration_seconds(bytes_of(clip.audio))) {
            _media_expected = milliseconds(static_cast<milliseconds::rep>(*duration * 1000.0));
        }
    }
    _media_watchdog = _make_timer([this] { _on_media_watchdog(); });
    // The first look comes early, after 5000 ms with the default limits, and _on_media_watchdog
    // works out the real bound then.
    _media_watchdog->start(std::min(_media_stall_limit.grace, _media_stall_limit.unknown_duration));
    return std::nullopt;
}

void ZavroAudioPlayer::_on_media_watchdog() {
    if (_current_backend != Backend::media) {
        return;
    }
    std::optional<milliseconds> expected = _media_expected;
    if (!expected && _media_ctrl) {
        expected = _media_ctrl->length();
    }
    // With the default limits a 3000 ms clip gets 2.0 * 3000 + 5000 = 11000 ms, looked at after
    // about 5000, 10000 and 11000 ms; with no known length the bound is 120000 ms.
    const milliseconds limit =
        expected
            ? milliseconds(static_cast<milliseconds::rep>(_media_stall_limit.duration_factor *
                                                          static_cast<double>(expected->count()))) +
                  _media_stall_limit.grace
            : _media_stall_limit.unknown_duration;
    const auto elapsed =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - _media_started);
    if (elapsed < limit) {
        // Look again later: a length the control learns meanwhile may shorten the bound.
        _media_watchdog->start(std::min(limit - elapsed, _media_stall_limit.grace));
        return;
    }
    (void)attempt_void([&] { _media_ctrl->stop(); });  // so that the control lets go of the file
    _end_media_clip();
}

ZavroAudioPlayer::Playback::FinishFunction ZavroAudioPlayer::_on_sound_finished() {
    // Runs on the watcher thread: only posts to the UI thread.
    return [this, alive = std::weak_ptr<int>(_alive),
            post = _post_to_ui](std::shared_ptr<Playback> playback) {
        // Holding the playback in the posted call keeps the object alive until the UI thread has
        // compared and closed it.
        post([this, alive, playback = std::move(playback)] {
            // The player is destroyed on this same thread, so it cannot go away between this check
            // and the call.
            if (alive.lock()) {
                _finish_sound_playback(playback);
            }
        });
    };
}

void ZavroAudioPlayer::_finish_sound_playback(const std::shared_ptr<Playback>& playback) {
    if (playback != _current_sound) {
        return;  // stopped meanwhile, or an earlier clip's
    }
    _current_sound->close();
    _current_sound.reset();
    _current_backend = Backend::none;
    (void)_start_next_audio_if_idle();
}

void ZavroAudioPlayer::_on_finish_timer() {
    if (_current_backend != Backend::system_sound) {
        return;
    }
    if (_finish_timer && _finish_timer->is_running()) {
        _finish_timer->stop();
    }
    _finish_timer.reset();
    _current_backend = Backend::none;
    // Deleted before the next start, which could overwrite the single _current_temp_path and leave
    // this file behind.
    _cleanup_current_temp_path();
    (void)_start_next_audio_if_idle();
}

void ZavroAudioPlayer::on_media_finished() {
    if (_current_backend != Backend::media) {
        return;
    }
    _end_media_clip();
}

void ZavroAudioPlayer::_end_media_clip() {
    if (_media_watchdog) {
        _media_watchdog->stop();
    }
    _current_backend = Backend::none;
    _cleanup_current_temp_path();
    (void)_start_next_audio_if_idle();
}

void ZavroAudioPlayer::stop() {
    // Emptied before any player is stopped: an end report raised by one of the stops below then
    // finds no clip to start.
    _pending_audio.clear();
    if (_next) {
        // A decode under way cannot be cut short: its result finds no clip
        // waiting for it and is dropped.
        _next.reset();
        _decoder->cancel();
    }
    if (_finish_timer) {
        if (_finish_timer->is_running()) {
            _finish_timer->stop();
        }
        _finish_timer.reset();
    }
    if (_media_watchdog) {
        _media_watchdog->stop();
    }
    if (_current_sound) {
        _current_sound->close();
        _current_sound.reset();
    }
    if (_system_sound) {
        _system_sound->stop();
    }
    if (_media_ctrl) {
        (void)attempt_void([&] { _media_ctrl->stop(); });
    }
    // Comes after the stops, because a player that still holds the file open can make its removal
    // fail.
    _cleanup_current_temp_path();
    _current_backend = Backend::none;
    _rest_output_if_unused();
}

void ZavroAudioPlayer::close() {
    // Stopping first cancels the clip being decoded before the worker is joined; a second close
    // finds no decoder and only repeats the stop.
    stop();
    if (_decoder) {
        _decoder->close();
        _decoder.reset();
    }
}

std::optional<double> ZavroAudioPlayer::_wav_duration_seconds(std::span<const std::uint8_t> audio) {
    return wav_duration_seconds(audio);
}

std::optional<std::filesystem::path> ZavroAudioPlayer::_write_audio_file(const PendingClip& clip,
                                                                         const std::string& ext,
                                                                         std::string& error) {
    try {
        return write_audio_file(bytes_of(clip.audio), "." + ext);
    } catch (const std::exception& failure) {
        // The clip is lost; the player stays idle and the queue goes on.
        error = std::string("Unable to play ZAVRO audio: cannot write a temporary file: ") +
                failure.what();
        return std::nullopt;
    }
}

void ZavroAudioPlayer::_cleanup_current_temp_path() {
    if (!_current_temp_path) {
        return;
    }
    const std::filesystem::path path = std::move(*_current_temp_path);
    _current_temp_path.reset();
    _cleanup_path(path);
}

void ZavroAudioPlayer::_cleanup_path(const std::filesystem::path& path) {
    remove_audio_file(path);
}

void ZavroAudioPlayer::_rest_output_if_unused() {
    // Decoding and the file paths do not use this output, so it is suspended for them as well as
    // when idle.
    if (_sound_output && _current_backend != Backend::in_memory) {
        _sound_output->suspend();
    }
}

}  // namespace orlune::audio
