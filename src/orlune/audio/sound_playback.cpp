// SPDX-License-Identifier: MIT
#include "orlune/audio/sound_playback.h"

namespace orlune::audio::internal {

ZavroSoundPlayback::ZavroSoundPlayback(std::unique_ptr<std::string> clip, FinishFunction finish)
    : _finish(std::move(finish)), _buffer(std::move(clip)) {}

ZavroSoundPlayback::~ZavroSoundPlayback() {
    close();
}

std::shared_ptr<ZavroSoundPlayback> ZavroSoundPlayback::start(
    SoundOutput& output, std::span<const std::uint8_t> clip, FinishFunction finish,
    std::chrono::milliseconds poll_interval) {
    std::string copy(clip.begin(), clip.end());
    return start(output, copy, std::move(finish), poll_interval);
}

std::shared_ptr<ZavroSoundPlayback> ZavroSoundPlayback::start(
    SoundOutput& output, std::string& clip, FinishFunction finish,
    std::chrono::milliseconds poll_interval) {
    std::shared_ptr<ZavroSoundPlayback> playback(
        new ZavroSoundPlayback(std::make_unique<std::string>(std::move(clip)), std::move(finish)));
    // The stream reads the bytes where the playback keeps them.
    std::unique_ptr<SoundStream> stream;
    try {
        stream =
            output.make_stream(reinterpret_cast<const std::uint8_t*>(playback->_buffer->data()),
                               playback->_buffer->size());
    } catch (...) {
        clip = std::move(*playback->_buffer);
        throw;
    }
    if (!stream) {
        clip = std::move(*playback->_buffer);
        return playback;
    }
    stream->play();
    playback->adopt(std::move(stream), poll_interval);
    return playback;
}

std::shared_ptr<ZavroSoundPlayback> ZavroSoundPlayback::start(
    std::unique_ptr<SoundStream>& stream, std::unique_ptr<std::string>& bytes,
    FinishFunction finish, std::chrono::milliseconds poll_interval) {
    stream->play();
    std::shared_ptr<ZavroSoundPlayback> playback(
        new ZavroSoundPlayback(std::move(bytes), std::move(finish)));
    playback->adopt(std::move(stream), poll_interval);
    return playback;
}

void ZavroSoundPlayback::adopt(std::unique_ptr<SoundStream> stream,
                               std::chrono::milliseconds poll_interval) {
    std::lock_guard guard(_lock);
    _stream = std::move(stream);
    // The watcher uses the playback without owning it: whoever lets go of the
    // playback last joins the watcher first (close, from the destructor).
    _watcher = std::thread(&ZavroSoundPlayback::watch, this, poll_interval);
}

bool ZavroSoundPlayback::has_stream() {
    std::lock_guard guard(_lock);
    return _stream != nullptr;
}

void ZavroSoundPlayback::close() {
    {
        std::lock_guard guard(_lock);
        close_locked();
    }
    if (!_watcher.joinable()) {
        return;
    }
    if (_watcher.get_id() == std::this_thread::get_id()) {
        // The watcher let go of the last reference itself: a thread cannot
        // join itself, and this one is at its last statement (see watch),
        // touching nothing of the playback or the player after it. It ends
        // at once, so nothing is left running at close.
        _watcher.detach();
    } else {
        _watcher.join();
    }
}

void ZavroSoundPlayback::close_locked() {
    // Freed under the lock, so the watcher never queries a freed stream.
    _stream.reset();
    _closed = true;
}

void ZavroSoundPlayback::watch(std::chrono::milliseconds poll_interval) {
    try {
        for (;;) {
            {
                std::lock_guard guard(_lock);
                if (_closed || !_stream) {
                    return;
                }
                const bool playing = _stream->is_playing();
                const bool paused = _stream->is_paused();
                if (!playing && !paused) {
                    break;
                }
            }
            std::this_thread::sleep_for(poll_interval);
        }
    } catch (const SoundOutputError&) {
        // The output can no longer tell; the clip stays current until stopped.
        return;
    }
    std::shared_ptr<ZavroSoundPlayback> self;
    {
        std::lock_guard guard(_lock);
        if (_closed) {
            return;
        }
        // Empty while the last owner is destroying the playback: that owner
        // is about to close it and wants no report.
        self = weak_from_this().lock();
        if (self) {
            _finish(self);
        }
    }
    // Dropping what may be the last reference destroys the playback on this
    // thread: nothing below touches it.
    self.reset();
}

}  // namespace orlune::audio::internal
