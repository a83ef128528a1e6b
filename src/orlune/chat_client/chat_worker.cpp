// SPDX-License-Identifier: MIT
#include "orlune/chat_client/chat_worker.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "orlune/chat_client/chat_message.h"
#include "orlune/chat_client/stream_state.h"
#include "orlune/common/errors.h"
#include "orlune/common/text.h"

namespace orlune::chat_client {

// ---------------------------------------------------------------- queue

struct ChatEventQueue::State {
    std::mutex mutex;
    std::deque<WorkerEvent> events;
};

ChatEventQueue::ChatEventQueue() : _state(std::make_unique<State>()) {}
ChatEventQueue::~ChatEventQueue() = default;

void ChatEventQueue::put(WorkerEvent event) {
    const std::lock_guard lock(_state->mutex);
    _state->events.push_back(std::move(event));
}

std::optional<WorkerEvent> ChatEventQueue::try_take() {
    const std::lock_guard lock(_state->mutex);
    if (_state->events.empty()) {
        return std::nullopt;
    }
    WorkerEvent event = std::move(_state->events.front());
    _state->events.pop_front();
    return event;
}

// ---------------------------------------------------------------- worker

// Everything the worker's thread needs. The thread and the ChatWorker each
// hold it, so it lives until both have let go.
struct ChatWorker::State {
    State(StreamLink followed, std::shared_ptr<ChatEventQueue> queue, LiveChatReaderFactory factory,
          ChatWorkerTimings worker_timings)
        : stream(std::move(followed)),
          _event_queue(std::move(queue)),
          reader_factory(std::move(factory)),
          timings(worker_timings) {}

    const StreamLink stream;
    const std::shared_ptr<ChatEventQueue> _event_queue;
    const LiveChatReaderFactory reader_factory;
    const ChatWorkerTimings timings;
    std::atomic<bool> _stop_event{false};
    std::atomic<bool> started{false};
    // Guards `_chat` only; never held while the reader is called.
    std::mutex _chat_lock;
    std::shared_ptr<LiveChatReader> _chat;
    // Worker thread only: how far the run's connections have delivered the
    // chat, handed from each connection to the next so that nothing sent
    // while reconnecting is lost or repeated.
    std::optional<ChatResumePoint> resume;
    // Set by the thread as its last act, so that the owner can wait for its
    // end with a bound (std::thread::join has none).
    std::mutex finished_mutex;
    std::condition_variable finished_changed;
    bool finished = false;

    bool stopping() const noexcept { return _stop_event.load(); }

    void put(WorkerEventKind kind, std::string text = {}, bool speak = false,
             std::string speech_text = {}) {
        _event_queue->put(WorkerEvent{kind, std::move(text), speak, std::move(speech_text)});
    }

    // A line the user hears, ahead of the chat, and sees in the log.
    void put_state(std::string text, std::string spoken = {}) {
        put(WorkerEventKind::state, std::move(text), true, std::move(spoken));
    }

    // A failed connection goes out as a status every time, and is told only
    // as the first of a series, so that a reconnect storm is one line.
    void put_trouble(const std::string& text, std::string spoken) {
        put(WorkerEventKind::status, text);
        if (!trouble_told) {
            put_state(text, std::move(spoken));
            trouble_told = true;
        }
    }

    // What the worker does after a connection attempt.
    enum class Next { reconnect, check_live, leave };

    void run();
    void stop();
    void mark_finished();
    bool wait_finished(std::chrono::milliseconds bound);
    void _sleep_with_stop(std::chrono::milliseconds duration) const;
    void clean_up();
    // Remembers where `reader` left the chat, for the next connection.
    void keep_resume_point(const std::shared_ptr<LiveChatReader>& reader);
    // One connection attempt.
    Next connect_once(bool& has_connected);
    // The reader's stream ended: a channel waits for its next one.
    Next stream_over(const std::string& video_id, bool& has_connected);

    // Worker thread only: what the user has been told (see the header).
    bool reading_told = false;  // "Reading the chat of ..." for this stream
    bool trouble_told = false;  // a failure since the last connection
    std::string waiting_told;   // the waiting line last told
    // The service closed the chat of `current_video`; the next look at the
    // stream (or channel) tells whether the stream really ended.
    bool end_seen = false;
    std::string current_video;
    // The stream that was read has ended: told, and the next one is a new chat.
    void tell_stream_ended(bool& has_connected);
};

namespace {

// A reader error's text in its notice: the reader's own texts are shorter than
// a hundred characters; an API message is quoted up to this length.
constexpr std::size_t MAX_READER_ERROR_CHARACTERS = 300;
// ...and heard up to this length.
constexpr std::size_t MAX_SPOKEN_ERROR_CHARACTERS = 150;

void terminate_ignoring_errors(const std::shared_ptr<LiveChatReader>& reader) noexcept {
    if (!reader) {
        return;
    }
    try {
        reader->terminate();
    } catch (...) {
        // A failing terminate changes nothing for the worker.
    }
}

}  // namespace

void ChatWorker::State::run() {
    if (!reader_factory) {
        put(WorkerEventKind::error, std::string(READER_UNAVAILABLE_TEXT));
        put(WorkerEventKind::stopped);
        return;
    }
    put(WorkerEventKind::status, "Connecting to livestream chat...");
    bool has_connected = false;
    while (!stopping()) {
        const Next next = connect_once(has_connected);
        if (next == Next::leave) {
            break;
        }
        _sleep_with_stop(next == Next::check_live ? timings.live_check_interval
                                                  : timings.reconnect_delay);
    }
    if (stopping()) {
        put(WorkerEventKind::status, "Stopped.");
    }
    put(WorkerEventKind::stopped);
}

ChatWorker::State::Next ChatWorker::State::stream_over(const std::string& video_id,
                                                       bool& has_connected) {
    (void)has_connected;
    // YouTube closes a chat when its stream ends, and now and then while it
    // goes on: the stream's page, looked at after the reconnection wait,
    // says which.
    end_seen = true;
    current_video = video_id;
    return Next::reconnect;
}

void ChatWorker::State::tell_stream_ended(bool& has_connected) {
    end_seen = false;
    put_state(std::string(STREAM_ENDED_TEXT));
    reading_told = false;
    has_connected = false;
    resume.reset();
    current_video.clear();
}

ChatWorker::State::Next ChatWorker::State::connect_once(bool& has_connected) {
    std::string error_text;
    bool failed = false;
    Next next = Next::reconnect;
    std::shared_ptr<LiveChatReader> reader;
    try {
        reader = reader_factory(stream);
        {
            const std::lock_guard lock(_chat_lock);
            _chat = reader;
        }
        const FollowedStream followed = reader ? reader->followed() : FollowedStream{};
        if (end_seen) {
            end_seen = false;
            if (followed.video_id != current_video) {
                tell_stream_ended(has_connected);  // a channel's next stream
            }
            // Otherwise the same stream goes on: a reconnection.
        }
        current_video = followed.video_id;
        if (has_connected && reader && resume) {
            reader->resume_from(*resume);
        }
        if (has_connected) {
            put(WorkerEventKind::status, "Reconnected. Waiting for chat messages...");
        } else {
            put(WorkerEventKind::status, "Connected. Waiting for chat messages...");
            has_connected = true;
        }
        if (!reading_told) {
            put_state(reading_chat_text(followed.title));
            reading_told = true;
            trouble_told = false;
        }
        waiting_told.clear();
        while (reader && reader->is_alive() && !stopping()) {
            const ChatBatch batch = reader->get();
            if (trouble_told) {
                // Back only once the chat answers again, so that a reader
                // that connects and fails at once keeps the storm one line.
                put_state(std::string(CONNECTION_BACK_TEXT));
                trouble_told = false;
            }
            for (const ChatMessage& message : batch.messages) {
                if (stopping()) {
                    break;
                }
                _event_queue->put(WorkerEvent{WorkerEventKind::message,
                                              format_chat_message(message, true), true,
                                              format_chat_message(message, false), message.id,
                                              message.author_channel_id, message});
            }
            for (const ChatRemoval& removal : batch.removals) {
                if (stopping()) {
                    break;
                }
                _event_queue->put(WorkerEvent{WorkerEventKind::removal,
                                              {},
                                              false,
                                              {},
                                              removal.item_id,
                                              removal.author_channel_id});
            }
            if (!stopping()) {
                std::this_thread::sleep_for(timings.poll_interval);
            }
        }
        if (stopping()) {
            next = Next::leave;
        } else if (reader && reader->stream_ended()) {
            next = stream_over(followed.video_id, has_connected);
        } else {
            put_trouble("Chat connection lost. Reconnecting in " +
                            std::to_string(RECONNECT_DELAY_SECONDS) + " seconds...",
                        std::string(CONNECTION_LOST_SPOKEN));
        }
    } catch (const StreamNotLive& not_live) {
        if (!stopping()) {
            if (end_seen) {
                tell_stream_ended(has_connected);
            }
            const std::string text = not_live.what();
            put(WorkerEventKind::status, text);
            if (text != waiting_told) {
                put_state(text);
                waiting_told = text;
            }
            // The service answered: whatever failed before is over.
            trouble_told = false;
        }
        next = stopping() ? Next::leave : Next::check_live;
    } catch (const StreamEnded& ended) {
        if (!stopping()) {
            put(WorkerEventKind::status, ended.what());
            tell_stream_ended(has_connected);
            next = stream.target == StreamTarget::channel ? Next::check_live : Next::leave;
        } else {
            next = Next::leave;
        }
    } catch (...) {
        failed = true;
        error_text = common::describe_current_exception();
    }
    keep_resume_point(reader);
    clean_up();
    if (failed) {
        if (stopping()) {
            return Next::leave;
        }
        // The text may quote the service (an API error message): it stays on
        // its line like chat text does. Before any chat was read the error
        // itself is heard (a wrong link, a private video); later the loss.
        const std::string error = common::single_line_text(error_text, MAX_READER_ERROR_CHARACTERS);
        put_trouble("Chat reader error: " + error + ". Retrying in " +
                        std::to_string(RECONNECT_DELAY_SECONDS) + " seconds...",
                    reading_told
                        ? std::string(CONNECTION_LOST_SPOKEN)
                        : "Chat reader error: " +
                              common::single_line_text(error_text, MAX_SPOKEN_ERROR_CHARACTERS));
    }
    return next;
}

void ChatWorker::State::keep_resume_point(const std::shared_ptr<LiveChatReader>& reader) {
    if (!reader) {
        return;
    }
    try {
        if (auto point = reader->resume_point()) {
            resume = std::move(point);
        }
    } catch (...) {
        // The earlier point still holds; at worst some items come again.
    }
}

void ChatWorker::State::clean_up() {
    std::shared_ptr<LiveChatReader> reader;
    {
        const std::lock_guard lock(_chat_lock);
        reader = std::exchange(_chat, nullptr);
    }
    terminate_ignoring_errors(reader);
}

void ChatWorker::State::stop() {
    _stop_event.store(true);
    std::shared_ptr<LiveChatReader> reader;
    {
        const std::lock_guard lock(_chat_lock);
        reader = _chat;
    }
    terminate_ignoring_errors(reader);
}

void ChatWorker::State::mark_finished() {
    {
        const std::lock_guard lock(finished_mutex);
        finished = true;
    }
    finished_changed.notify_all();
}

bool ChatWorker::State::wait_finished(std::chrono::milliseconds bound) {
    std::unique_lock lock(finished_mutex);
    return finished_changed.wait_for(lock, bound, [this] { return finished; });
}

void ChatWorker::State::_sleep_with_stop(std::chrono::milliseconds duration) const {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (!stopping() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(timings.stop_wait_step);
    }
}

ChatWorker::ChatWorker(StreamLink stream, std::shared_ptr<ChatEventQueue> event_queue,
                       LiveChatReaderFactory reader_factory, ChatWorkerTimings timings)
    : _state(std::make_shared<State>(std::move(stream), std::move(event_queue),
                                     std::move(reader_factory), timings)) {}

ChatWorker::~ChatWorker() {
    if (!_thread.joinable()) {
        return;
    }
    stop();
    if (!join_for(WORKER_JOIN_BOUND)) {
        // Why a thread may be let go here: the program's own reader ends a
        // pending request within 20 ms of terminate (its HTTP client looks at
        // the cancel flag between curl's waits, DNS included), so this is
        // only a reader that ignores terminate. Joining it would hold the
        // close for as long as it is stuck; it holds the state and the queue
        // itself and touches nothing else when the reader returns.
        _thread.detach();
    }
}

void ChatWorker::start() {
    if (_state->started.exchange(true)) {
        return;
    }
    _thread = std::thread([state = _state] {
        state->run();
        state->mark_finished();
    });
}

bool ChatWorker::join_for(std::chrono::milliseconds bound) {
    if (!_thread.joinable()) {
        return true;
    }
    if (_thread.get_id() == std::this_thread::get_id() || !_state->wait_finished(bound)) {
        return false;
    }
    // Past mark_finished the thread only returns, so this join is immediate.
    _thread.join();
    return true;
}

void ChatWorker::run() {
    _state->run();
}

void ChatWorker::stop() {
    _state->stop();
}

}  // namespace orlune::chat_client
