#pragma once

// One clip played from memory on the sound output, with the watcher thread
// that notices its end.
//
// Threads: start and close run on the UI thread (close may run on any
// thread). The watcher thread touches only its own playback, under the
// playback's lock, and calls the finish function from there; it never touches
// the player.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "orlune/audio/sound_output.h"

namespace orlune::audio::internal {

class ZavroSoundPlayback : public std::enable_shared_from_this<ZavroSoundPlayback> {
public:
    using FinishFunction = std::function<void(std::shared_ptr<ZavroSoundPlayback>)>;

    static constexpr std::chrono::milliseconds POLL_INTERVAL{5};

    // Copies the clip, makes a stream over the copy, plays it and starts the
    // watcher thread, which calls `finish` with this playback once the clip
    // has ended (unless closed first). Without a stream (undecodable clip)
    // nothing plays and no watcher starts. Throws what the output throws.
    // UI thread.
    static std::shared_ptr<ZavroSoundPlayback> start(
        SoundOutput& output, std::span<const std::uint8_t> clip, FinishFunction finish,
        std::chrono::milliseconds poll_interval = POLL_INTERVAL);

    ZavroSoundPlayback(const ZavroSoundPlayback&) = delete;
    ZavroSoundPlayback& operator=(const ZavroSoundPlayback&) = delete;
    ~ZavroSoundPlayback();

    // Whether a stream was made. Any thread.
    bool has_stream();
    // Frees the stream and marks the playback closed: no end report follows.
    // Any thread; idempotent.
    void close();

private:
    ZavroSoundPlayback(std::span<const std::uint8_t> clip, FinishFunction finish);
    static void watch(std::shared_ptr<ZavroSoundPlayback> self,
                      std::chrono::milliseconds poll_interval);

    const FinishFunction _finish;
    const std::vector<std::uint8_t> _buffer;  // outlives _stream
    std::mutex _lock;                         // guards _stream and _closed
    std::unique_ptr<SoundStream> _stream;
    bool _closed = false;
};

}  // namespace orlune::audio::internal
