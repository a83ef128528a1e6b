#include "orlune/audio/sound_playback.h"

#include <thread>

namespace orlune::audio::internal {

ZavroSoundPlayback::ZavroSoundPlayback(std::span<const std::uint8_t> clip, FinishFunction finish)
    : _finish(std::move(finish)), _buffer(clip.begin(), clip.end()) {}

ZavroSoundPlayback::~ZavroSoundPlayback() {
    // The stream reads _buffer; free it first.
    _stream.reset();
}

std::shared_ptr<ZavroSoundPlayback> ZavroSoundPlayback::start(
    SoundOutput& output, std::span<const std::uint8_t> clip, FinishFunction finish,
    std::chrono::milliseconds poll_interval) {
    std::shared_ptr<ZavroSoundPlayback> playback(new ZavroSoundPlayback(clip, std::move(finish)));
    std::unique_ptr<SoundStream> stream =
        output.make_stream(playback->_buffer.data(), playback->_buffer.size());
    if (!stream) {
        return playback;
    }
    stream->play();
    {
        std::lock_guard guard(playback->_lock);
        playback->_stream = std::move(stream);
    }
    // Detached: the thread holds its playback alive and must not keep the
    // process from ending.
    std::thread(&ZavroSoundPlayback::watch, playback, poll_interval).detach();
    return playback;
}

bool ZavroSoundPlayback::has_stream() {
    std::lock_guard guard(_lock);
    return _stream != nullptr;
}

void ZavroSoundPlayback::close() {
    // Freed under the lock, so the watcher never queries a freed stream.
    std::lock_guard guard(_lock);
    _stream.reset();
    _closed = true;
}

void ZavroSoundPlayback::watch(std::shared_ptr<ZavroSoundPlayback> self,
                               std::chrono::milliseconds poll_interval) {
    try {
        for (;;) {
            {
                std::lock_guard guard(self->_lock);
                if (self->_closed || !self->_stream) {
                    return;
                }
                const bool playing = self->_stream->is_playing();
                const bool paused = self->_stream->is_paused();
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
    std::lock_guard guard(self->_lock);
    if (!self->_closed) {
        self->_finish(self);
    }
}

}  // namespace orlune::audio::internal
