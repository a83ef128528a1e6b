// SPDX-License-Identifier: MIT
#pragma once

// The port to the in-memory audio player: an output that lists its devices,
// sounds on a chosen one, and plays streams made over blocks of memory. The
// SDL adapter implements it; tests may pass their own.
//
// Threads: every operation of SoundOutput runs on the UI thread, except
// make_stream, which the player's decoder runs on its worker (one call at a
// time) while the UI thread goes on using the output. A stream is made on the
// worker, then played on the UI thread; it may be freed on either. is_playing
// and is_paused also run on the clip's watcher thread, never at the same time
// as free (the playback's lock sees to that). Implementations guard their own
// shared state.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlune::audio {

// The in-memory audio player's own error kind: any of its operations may throw it.
class SoundOutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One clip made playable from memory. Destroying it frees it: it stops
// sounding and is never used again.
class SoundStream {
public:
    virtual ~SoundStream() = default;
    // Starts playback, which then runs on its own. UI thread.
    virtual void play() = 0;
    // Whether the stream still sounds / is paused. UI or watcher thread.
    virtual bool is_playing() = 0;
    virtual bool is_paused() = 0;
};

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // The output devices' names in the player's own order. UI thread.
    virtual std::vector<std::string> device_names() = 0;
    // Streams made afterwards sound on the device at this 1-based position of
    // the normalised name list (0: the system's default). UI thread.
    virtual void set_device(std::size_t position) = 0;
    // A stream over `size` bytes at `data`, which stay valid while the stream
    // exists; nullptr when the bytes cannot be decoded. Decodes the whole
    // clip, which may take a while: the decoder's worker (or the UI thread
    // for a clip known to be short).
    virtual std::unique_ptr<SoundStream> make_stream(const std::uint8_t* data,
                                                     std::size_t size) = 0;
    // Nothing sounds until the next stream is made: let the device rest so an
    // idle program costs no mixing. Never throws. UI thread.
    virtual void suspend() noexcept = 0;
};

}  // namespace orlune::audio
