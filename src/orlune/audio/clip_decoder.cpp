// SPDX-License-Identifier: MIT
#include "orlune/audio/clip_decoder.h"

namespace orlune::audio {

ClipDecoder::ClipDecoder(std::shared_ptr<SoundOutput> output, PostToUi post_to_ui, Deliver deliver)
    : _output(std::move(output)),
      _post_to_ui(std::move(post_to_ui)),
      _deliver(std::move(deliver)) {}

ClipDecoder::~ClipDecoder() {
    close();
}

void ClipDecoder::decode(std::uint64_t ticket, std::string bytes) {
    {
        std::lock_guard guard(_lock);
        if (_closing) {
            return;
        }
        // The bytes get a place of their own: the stream reads them there.
        _jobs.push_back({ticket, std::make_unique<std::string>(std::move(bytes))});
    }
    if (!_worker.joinable()) {
        _worker = std::thread(&ClipDecoder::run, this);
    }
    _wake.notify_one();
}

void ClipDecoder::cancel() {
    std::deque<Job> dropped;
    std::lock_guard guard(_lock);
    dropped.swap(_jobs);
}

void ClipDecoder::close() {
    {
        std::lock_guard guard(_lock);
        _closing = true;
        _jobs.clear();
    }
    _wake.notify_one();
    if (_worker.joinable()) {
        _worker.join();
    }
    _alive.reset();
}

void ClipDecoder::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock guard(_lock);
            _wake.wait(guard, [&] { return _closing || !_jobs.empty(); });
            if (_closing) {
                return;
            }
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        auto result = std::make_shared<DecodedClip>();
        result->ticket = job.ticket;
        try {
            result->stream = _output->make_stream(
                reinterpret_cast<const std::uint8_t*>(job.bytes->data()), job.bytes->size());
        } catch (...) {
            // An output that fails is treated as one that cannot decode the
            // clip: the player tries its other paths.
            result->stream.reset();
        }
        result->bytes = std::move(job.bytes);
        // The posted work may outlive the decoder; it reaches the caller only
        // while the decoder is open.
        _post_to_ui([alive = std::weak_ptr<int>(_alive), deliver = _deliver, result] {
            if (alive.lock()) {
                deliver(std::move(*result));
            }
        });
    }
}

}  // namespace orlune::audio
