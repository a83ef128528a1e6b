// SPDX-License-Identifier: MIT
#pragma once

// Decodes clips for the in-memory path on a worker thread of its own: the
// output decodes a clip whole before it can sound (five minutes of FLAC in a
// few hundred bytes take a good part of a second), and the window must answer
// meanwhile. Only the ready stream comes back to the UI thread.
//
// Threads: every method runs on the UI thread. The worker calls only the
// output's make_stream, then posts the result through PostToUi; results
// arrive in the order the clips were given.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "orlune/audio/playback_ports.h"
#include "orlune/audio/sound_output.h"

namespace orlune::audio {

// A clip after the decoder has seen it: the bytes it was given and, when the
// output could decode them, the stream over them (which reads them: the bytes
// must outlive the stream, and stay where they are).
struct DecodedClip {
    std::uint64_t ticket = 0;
    std::unique_ptr<std::string> bytes;
    std::unique_ptr<SoundStream> stream;  // none: the output cannot decode the clip
};

class ClipDecoder {
public:
    // Told, on the UI thread, each clip's result.
    using Deliver = std::function<void(DecodedClip)>;

    ClipDecoder(std::shared_ptr<SoundOutput> output, PostToUi post_to_ui, Deliver deliver);
    // close.
    ~ClipDecoder();
    ClipDecoder(const ClipDecoder&) = delete;
    ClipDecoder& operator=(const ClipDecoder&) = delete;

    // Decodes the bytes on the worker; the result carries `ticket`. A decoder
    // that is closed drops the clip.
    void decode(std::uint64_t ticket, std::string bytes);
    // Drops the clips not yet begun. A decode under way cannot be cut short:
    // its result is still delivered, for the caller to discard by its ticket.
    void cancel();
    // Drops the clips not yet begun and joins the worker, which may first
    // finish the decode under way (the longest clip taken decodes in well
    // under a second). Nothing is delivered once close has returned: the
    // results already posted are dropped. Idempotent.
    void close();

private:
    struct Job {
        std::uint64_t ticket;
        std::unique_ptr<std::string> bytes;
    };
    void run();

    const std::shared_ptr<SoundOutput> _output;
    const PostToUi _post_to_ui;
    const Deliver _deliver;
    std::mutex _lock;  // guards _jobs and _closing
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _closing = false;
    std::thread _worker;  // started with the first clip, joined by close
    // Posted results hold it weakly: they are dropped once the decoder is closed.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace orlune::audio
