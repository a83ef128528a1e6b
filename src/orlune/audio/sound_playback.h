// SPDX-License-Identifier: MIT
#pragma once

// One clip played from memory on the sound output, with the watcher thread
// that notices its end.
//
// Threads: start and close run on the UI thread (close may run on any thread
// but the watcher's own). The watcher thread touches only its own playback,
// under the playback's lock, and calls the finish function from there; it
// never touches the player. close joins the watcher, which notices within one
// poll interval that it is no longer wanted.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "orlune/audio/sound_output.h"

namespace orlune::audio::internal {

class ZavroSoundPlayback : public std::enable_shared_from_this<ZavroSoundPlayback> {
public:
    // Called on the watcher thread with the playback whose clip ended.
    using FinishFunction = std::function<void(std::shared_ptr<ZavroSoundPlayback>)>;

    static constexpr std::chrono::milliseconds POLL_INTERVAL{5};

    // Makes a stream over the clip's bytes, plays it and starts the watcher
    // thread, which calls `finish` with this playback once the clip has ended
    // (unless closed first). The bytes move out of `clip` into the playback
    // only when a stream was made; without one (an undecodable clip) nothing
    // plays, no watcher starts and `clip` keeps its bytes. Throws what the
    // output throws, `clip` again unchanged. UI thread.
    static std::shared_ptr<ZavroSoundPlayback> start(
        SoundOutput& output, std::string& clip, FinishFunction finish,
        std::chrono::milliseconds poll_interval = POLL_INTERVAL);
    // The same over a copy of the bytes.
    static std::shared_ptr<ZavroSoundPlayback> start(
        SoundOutput& output, std::span<const std::uint8_t> clip, FinishFunction finish,
        std::chrono::milliseconds poll_interval = POLL_INTERVAL);
    // Plays a stream made already (by the decoder's worker) over `bytes`, takes
    // both and starts the watcher. When play throws, the exception passes and
    // both stay with the caller. UI thread.
    static std::shared_ptr<ZavroSoundPlayback> start(
        std::unique_ptr<SoundStream>& stream, std::unique_ptr<std::string>& bytes,
        FinishFunction finish, std::chrono::milliseconds poll_interval = POLL_INTERVAL);

    ZavroSoundPlayback(const ZavroSoundPlayback&) = delete;
    ZavroSoundPlayback& operator=(const ZavroSoundPlayback&) = delete;
    // Closes the playback and joins its watcher.
    ~ZavroSoundPlayback();

    // Whether a stream was made. Any thread.
    bool has_stream();
    // Frees the stream and marks the playback closed: no end report follows.
    // Joins the watcher. Any thread but the watcher's; idempotent.
    void close();

private:
    ZavroSoundPlayback(std::unique_ptr<std::string> clip, FinishFunction finish);
    // Takes the stream and starts the watcher.
    void adopt(std::unique_ptr<SoundStream> stream, std::chrono::milliseconds poll_interval);
    void watch(std::chrono::milliseconds poll_interval);
    // Under _lock.
    void close_locked();

    const FinishFunction _finish;
    std::unique_ptr<std::string> _buffer;  // outlives _stream, and never moves
    std::mutex _lock;                      // guards _stream and _closed
    std::unique_ptr<SoundStream> _stream;
    bool _closed = false;
    std::thread _watcher;  // joined by close, never by itself
};

}  // namespace orlune::audio::internal
