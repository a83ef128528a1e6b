// SPDX-License-Identifier: MIT
#include "orlune/speech/speech_queue.h"

#include <algorithm>
#include <utility>

namespace orlune::speech {

using Clock = std::chrono::steady_clock;

SpeechQueue::SpeechQueue(SpeechQueueHandlers handlers, SpeechQueueTimings timings)
    : _handlers(std::move(handlers)), _timings(timings) {
    _thread = std::thread([this] { _run(); });
}

SpeechQueue::~SpeechQueue() {
    shut_down();
}

void SpeechQueue::push(std::string text, std::optional<std::uint64_t> token) {
    std::lock_guard lock(_mutex);
    if (_stopping) {
        return;
    }
    if (!_answering) {
        // While speech does not answer only the newest line waits: when it
        // answers again the listener hears what is being said now, and the
        // log holds the rest.
        while (!_texts.empty()) {
            _drop(std::move(_texts.front()));
            _texts.pop_front();
        }
    }
    _texts.push_back({std::move(text), token, false});
    _changed.notify_all();
}

void SpeechQueue::post(Job job) {
    std::lock_guard lock(_mutex);
    if (_stopping) {
        return;
    }
    _jobs.push_back(std::move(job));
    _changed.notify_all();
}

void SpeechQueue::output_replaced() {
    std::lock_guard lock(_mutex);
    if (_speaking && _speaking->generation == _generation) {
        _texts.push_front({std::move(_speaking->text), _speaking->token, false});
    }
    _speaking.reset();
}

void SpeechQueue::clear() {
    std::lock_guard lock(_mutex);
    _texts.clear();
    _speaking.reset();
    _skip_requested = false;
    ++_generation;
    _changed.notify_all();
}

void SpeechQueue::skip_current() {
    std::lock_guard lock(_mutex);
    if (_speaking || _handing) {
        // Cut on the speech thread, which owns the output; a text still being
        // handed over is cut as soon as the output has taken it.
        _skip_requested = true;
    } else if (!_texts.empty()) {
        _drop(std::move(_texts.front()));
        _texts.pop_front();
    }
    _changed.notify_all();
}

bool SpeechQueue::silence_current() {
    std::lock_guard lock(_mutex);
    if (!_speaking || !_speaking->begun_at ||
        *_speaking->begun_at + _timings.heard_before_cut > Clock::now()) {
        return false;
    }
    _skip_requested = true;
    _changed.notify_all();
    return true;
}

bool SpeechQueue::wait_until_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, timeout, [this] { return _idle_locked(); });
}

void SpeechQueue::shut_down(Job last) {
    {
        std::lock_guard lock(_mutex);
        if (_shut) {
            return;
        }
        _shut = true;
        _stopping = true;
        _jobs.clear();
        if (last) {
            _jobs.push_back(std::move(last));
        }
        _texts.clear();
        _done.clear();
        _speaking.reset();
        _skip_requested = false;
        ++_generation;
        _changed.notify_all();
    }
    if (_thread.joinable()) {
        _thread.join();
    }
}

bool SpeechQueue::_idle_locked() const {
    return _jobs.empty() && _texts.empty() && _done.empty() && !_speaking && !_busy;
}

void SpeechQueue::_run() {
    Lock lock(_mutex);
    for (;;) {
        if (!_jobs.empty()) {
            Job job = std::move(_jobs.front());
            _jobs.pop_front();
            _busy = true;
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
            _busy = false;
        } else if (_stopping) {
            break;
        } else if (!_done.empty()) {
            _tell_done(lock);
        } else if (_skip_requested) {
            _skip(lock);
        } else if (_speaking) {
            _await_end(lock);
        } else if (!_texts.empty() && Clock::now() >= _resume_at) {
            _speak_front(lock);
        } else {
            _changed.notify_all();
            if (_texts.empty()) {
                _changed.wait(lock);
            } else {
                _changed.wait_until(lock, _resume_at);
            }
            continue;
        }
        _changed.notify_all();
    }
}

void SpeechQueue::_speak_front(Lock& lock) {
    Text text = std::move(_texts.front());
    _texts.pop_front();
    const std::uint64_t generation = _generation;
    _busy = true;
    _handing = true;
    lock.unlock();
    const std::optional<SpeechOutput*> target = _handlers.output_for_text();
    SpeechOutput* output = target.value_or(nullptr);
    const bool spoken =
        output != nullptr && (text.resumed ? output->speak_after(text.text, _timings.resume_quiet)
                                           : output->speak(text.text))
                                 .ok();
    const bool ends = spoken && output->reports_ends();
    lock.lock();
    _busy = false;
    _handing = false;
    if (!target || (output != nullptr && !spoken)) {
        _failed(lock, std::move(text), generation);
        return;
    }
    if (generation != _generation) {
        return;  // stopped meanwhile (the stop cuts it off)
    }
    if (output == nullptr) {
        _drop(std::move(text));  // nothing to speak with
        return;
    }
    if (ends) {
        const auto allowed = _timings.end_timeout +
                             _timings.per_character * static_cast<std::int64_t>(text.text.size());
        _speaking = Speaking{std::move(text.text),   text.token,  generation, output,
                             Clock::now() + allowed, std::nullopt};
        if (output->last_text_begun()) {
            _speaking->begun_at = Clock::now();
        }
    } else {
        _drop(std::move(text));  // the output queues it itself
        _answered(lock);
    }
}

void SpeechQueue::_skip(Lock& lock) {
    _skip_requested = false;
    if (!_speaking) {
        return;  // it ended meanwhile
    }
    const Speaking cut = *_speaking;
    _speaking.reset();
    _busy = true;
    lock.unlock();
    // Its own stop leaves the output in place and other clients' speech
    // alone; a failure shows with the next text.
    (void)cut.output->stop();
    lock.lock();
    _busy = false;
    if (cut.generation == _generation) {
        _drop({cut.text, cut.token});
    }
}

void SpeechQueue::_drop(Text text) {
    if (text.token) {
        _done.push_back(*text.token);
    }
}

void SpeechQueue::_tell_done(Lock& lock) {
    std::vector<std::uint64_t> done = std::exchange(_done, {});
    if (!_handlers.text_done) {
        return;
    }
    _busy = true;
    lock.unlock();
    for (const std::uint64_t token : done) {
        _handlers.text_done(token);
    }
    lock.lock();
    _busy = false;
}

void SpeechQueue::_await_end(Lock& lock) {
    const Speaking speaking = *_speaking;
    _busy = true;
    lock.unlock();
    const OutputResult<std::optional<SpeechEnd>> end =
        speaking.output->await_end(_timings.end_poll);
    const bool begun = end && speaking.output->last_text_begun();
    const std::size_t heard =
        end && end.value() ? std::min(speaking.output->last_text_heard(), speaking.text.size()) : 0;
    lock.lock();
    _busy = false;
    if (!_speaking || _speaking->generation != speaking.generation ||
        _speaking->output != speaking.output) {
        return;  // stopped, or its output let go of, meanwhile
    }
    if (!end) {
        _speaking.reset();
        _failed(lock, Text{speaking.text, speaking.token}, speaking.generation);
        return;
    }
    if (!end.value()) {
        if (begun && !_speaking->begun_at) {
            _speaking->begun_at = Clock::now();
        }
        if (Clock::now() >= speaking.deadline) {
            // The server took the text and never finished it.
            _speaking.reset();
            _failed(lock, Text{speaking.text, speaking.token}, speaking.generation);
        }
        return;
    }
    _speaking.reset();
    std::string rest = speaking.text.substr(heard);
    if (*end.value() == SpeechEnd::cut_off &&
        rest.find_first_not_of(" \t\r\n") != std::string::npos) {
        // The screen reader spoke over it; the rest is heard once the reader
        // is done (the server holds a TEXT back while a MESSAGE speaks) and
        // has been quiet a moment.
        _texts.push_front({std::move(rest), speaking.token, true});
        _resume_at = Clock::now() + _timings.respeak_delay;
        return;
    }
    _drop({speaking.text, speaking.token});
    _answered(lock);
}

void SpeechQueue::_failed(Lock& lock, std::optional<Text> text, std::uint64_t generation) {
    ++_failures;
    const int doublings = std::min(_failures - 1, 16);
    _resume_at = Clock::now() +
                 std::min<std::chrono::milliseconds>(
                     _timings.first_retry * (std::int64_t{1} << doublings), _timings.longest_retry);
    if (text && generation == _generation) {
        // Its owner hears now that it is done, so that a newer text can take
        // its place (see push); without one it is tried again, told no more.
        if (text->token) {
            _done.push_back(*text->token);
            text->token.reset();
        }
        _texts.push_front(std::move(*text));
        // Speech is silent now: only the newest line waits (see push).
        while (_texts.size() > 1) {
            _drop(std::move(_texts.front()));
            _texts.pop_front();
        }
    }
    _busy = true;
    lock.unlock();
    if (_handlers.output_failed) {
        _handlers.output_failed();
    }
    lock.lock();
    _busy = false;
    if (_answering) {
        _tell_answering(lock, false);
    }
}

void SpeechQueue::_answered(Lock& lock) {
    _failures = 0;
    if (!_answering) {
        _tell_answering(lock, true);
    }
}

void SpeechQueue::_tell_answering(Lock& lock, bool answering) {
    _answering = answering;
    if (!_handlers.answering_changed) {
        return;
    }
    _busy = true;
    lock.unlock();
    _handlers.answering_changed(answering);
    lock.lock();
    _busy = false;
}

}  // namespace orlune::speech
