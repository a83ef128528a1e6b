// SPDX-License-Identifier: MIT
#include "orlune/zavro_client/zavro_speech_client.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "orlune/common/errors.h"
#include "orlune/common/text.h"
#include "orlune/common/uri.h"
#include "orlune/zavro_client/zavro_protocol.h"

namespace orlune::zavro_client {

namespace {

constexpr std::string_view CONNECTED_MESSAGE = "Connected to ZAVRO aggregor.";
constexpr std::string_view NO_WEB_SOCKET_MESSAGE =
    "The ZAVRO engine needs the WebSocket client, which is not installed.";

struct Command {
    std::string request_id;
    std::string request_text;
};

// The unbounded FIFO of speech requests; safe between threads by itself.
class CommandQueue {
public:
    void put(Command command) {
        std::lock_guard lock(_mutex);
        _items.push_back(std::move(command));
    }

    std::optional<Command> get_nowait() {
        std::lock_guard lock(_mutex);
        if (_items.empty()) {
            return std::nullopt;
        }
        Command command = std::move(_items.front());
        _items.pop_front();
        return command;
    }

private:
    std::mutex _mutex;
    std::deque<Command> _items;
};

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return;
    }
    for (auto pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

// The reason of a refused handshake: the reason phrase and the trimmed body,
// the non-empty ones joined by a space.
std::string refusal_reason(const WebSocketError& error) {
    std::string reason = error.reason_phrase();
    const std::string body = common::trim(decode_utf8_dropping_invalid(error.body()));
    if (!body.empty()) {
        if (!reason.empty()) {
            reason += ' ';
        }
        reason += body;
    }
    return reason;
}

}  // namespace

// The client thread and the signal of its end. The client owns it; the
// thread only marks its end, through the shared signal.
struct ZavroSpeechClient::ThreadHandle {
    struct EndSignal {
        std::mutex mutex;
        std::condition_variable ended_cv;
        bool ended = false;
    };
    std::shared_ptr<EndSignal> signal = std::make_shared<EndSignal>();
    std::thread thread;

    ~ThreadHandle() { join_for(std::chrono::milliseconds(0)); }

    bool alive() const {
        std::lock_guard lock(signal->mutex);
        return !signal->ended;
    }

    // Joins the thread when it ends within `limit`. A thread still running
    // then (stuck in a connection attempt that ignores close) is let go: it
    // holds its own state and ends on its own, silenced. The program's own
    // connector bounds every step of an attempt (name lookup, connect, TLS
    // and WebSocket handshakes) by its open time-out, so such a thread ends
    // within that time; joining it would hold the close that long.
    void join_for(std::chrono::milliseconds limit) {
        if (!thread.joinable()) {
            return;
        }
        bool ended = false;
        {
            std::unique_lock lock(signal->mutex);
            ended = signal->ended_cv.wait_for(lock, limit, [this] { return signal->ended; });
        }
        if (ended) {
            thread.join();
        } else {
            thread.detach();
        }
    }

    static void mark_ended(EndSignal& end) {
        std::lock_guard lock(end.mutex);
        end.ended = true;
        end.ended_cv.notify_all();
    }
};

// Everything the client thread uses; it lives until both the client and its
// thread have let go of it, so a thread that outlives close touches nothing else.
struct ZavroSpeechClient::State {
    std::string _uri;
    VoicesCallback _voices_callback;
    AudioCallback _audio_callback;
    StatusCallback _status_callback;
    WebSocketConnector _connector;
    ZavroTimings _timings;

    CommandQueue _command_queue;
    std::atomic<bool> _stop_event{false};
    std::atomic<bool> _connected{false};

    std::mutex _request_lock;
    long long _next_request_id = 1;  // guarded by _request_lock

    std::mutex _state_lock;
    std::optional<std::string> _active_request_id;  // guarded by _state_lock

    // Client thread only.
    std::chrono::steady_clock::time_point _active_sent_at{};
    ReportThrottle _throttle;

    std::mutex _connection_lock;
    std::shared_ptr<WebSocketConnection> _websocket;  // guarded by _connection_lock

    std::mutex _callback_lock;
    bool _closed = false;  // guarded by _callback_lock

    std::string _allocate_request_id() {
        std::lock_guard lock(_request_lock);
        return std::to_string(_next_request_id++);
    }

    // Runs one callback under the callback lock unless close has set the mark.
    template <class Call>
    void _call_back(Call&& call) {
        std::lock_guard lock(_callback_lock);
        if (!_closed) {
            call();
        }
    }

    void _emit_voices(const std::vector<std::string>& voices) {
        if (_voices_callback) {
            _call_back([&] { _voices_callback(voices); });
        }
    }

    // The client's own report (one per connection attempt at most): what the
    // service's reports still hold back is told first, to keep the order.
    void _emit_status(std::string_view level, std::string_view message) {
        if (_status_callback && !message.empty()) {
            std::vector<StatusReport> reports = _throttle.drain();
            reports.push_back({std::string(level), std::string(message)});
            _deliver_reports(reports);
        }
    }

    // A report the service sent: collapsed when it repeats or storms.
    void _emit_service_status(const StatusReport& report) {
        if (_status_callback && !report.message.empty()) {
            _deliver_reports(_throttle.offer(report, std::chrono::steady_clock::now()));
        }
    }

    void _deliver_reports(const std::vector<StatusReport>& reports) {
        for (const StatusReport& report : reports) {
            _call_back([&] { _status_callback(report.level, report.message); });
        }
    }

    // Summaries of held-back reports that fell due. Client thread.
    void _flush_reports() {
        if (_status_callback) {
            _deliver_reports(_throttle.flush(std::chrono::steady_clock::now()));
        }
    }

    void _emit_audio(const std::string& file_type, const std::string& clip) {
        if (_audio_callback) {
            _call_back([&] { _audio_callback(file_type, clip); });
        }
    }

    // A report outside the steps where a callback's failure ends the connection.
    void _report_quietly(std::string_view level, std::string_view message) {
        try {
            _emit_status(level, message);
        } catch (...) {
        }
    }

    // A failure text as the user may see it: never with the URI's password.
    std::string _without_secret(std::string text) const {
        replace_all(text, _uri, common::uri_without_password(_uri));
        if (const auto parts = common::split_uri(_uri); parts && parts->password) {
            replace_all(text, *parts->password, "***");
            replace_all(text, common::percent_decode(*parts->password), "***");
        }
        return text;
    }

    bool _finish_request(const std::string& token) {
        std::lock_guard lock(_state_lock);
        if (_active_request_id && *_active_request_id == token) {
            _active_request_id.reset();
            return true;
        }
        return false;
    }

    void _clear_pending() {
        {
            std::lock_guard lock(_state_lock);
            _active_request_id.reset();
        }
        while (_command_queue.get_nowait()) {
        }
    }

    void _sleep_with_stop(std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!_stop_event && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(_timings.stop_poll);
            try {
                _flush_reports();
            } catch (...) {
            }
        }
    }

    // A request in flight past its time-out: the service (or a frame that
    // never ends) has stalled, and every later request would wait behind it.
    // Ends the connection like any other failure.
    void _check_request_time_out() {
        {
            std::lock_guard lock(_state_lock);
            if (!_active_request_id) {
                return;
            }
        }
        if (std::chrono::steady_clock::now() - _active_sent_at >= _timings.request_timeout) {
            throw std::runtime_error(
                "no answer to a speech request within " +
                std::to_string(
                    std::chrono::ceil<std::chrono::seconds>(_timings.request_timeout).count()) +
                " seconds");
        }
    }

    // One receive wait, never past the active request's time-out.
    std::chrono::milliseconds _receive_wait() {
        std::lock_guard lock(_state_lock);
        if (!_active_request_id) {
            return _timings.receive_turn;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            _active_sent_at + _timings.request_timeout - std::chrono::steady_clock::now());
        return std::clamp(left, std::chrono::milliseconds(1), _timings.receive_turn);
    }

    void _drain_commands(WebSocketConnection& websocket) {
        {
            std::lock_guard lock(_state_lock);
            if (_active_request_id) {
                return;
            }
        }
        auto command = _command_queue.get_nowait();
        if (!command || !_connected) {
            return;
        }
        websocket.send_text(build_speech_request(command->request_text, command->request_id));
        _active_sent_at = std::chrono::steady_clock::now();
        std::lock_guard lock(_state_lock);
        _active_request_id = command->request_id;
    }

    void _handle_message(const WebSocketMessage& message) {
        if (message.binary) {
            AudioFrameOutcome frame = read_audio_frame(message.data);
            if (frame.failure) {
                throw std::runtime_error(*frame.failure);
            }
            if (!frame.ignored && _finish_request(frame.token)) {
                _emit_audio(frame.file_type, frame.clip);
            }
            return;
        }
        TextMessageOutcome outcome = read_text_message(message.data);
        if (outcome.failure) {
            throw std::runtime_error(*outcome.failure);
        }
        if (outcome.voices) {
            _emit_voices(*outcome.voices);
            return;
        }
        if (outcome.finish_token) {
            _finish_request(*outcome.finish_token);
        }
        if (outcome.status) {
            _emit_service_status(*outcome.status);
        }
    }

    // Any failure but the ones the WebSocket client tells apart. Answers
    // whether the thread goes on.
    bool _handle_other_failure(const std::string& error) {
        if (_stop_event) {
            return false;
        }
        _report_quietly("warning", "ZAVRO connection lost. Reconnecting in " +
                                       std::to_string(RECONNECT_DELAY_SECONDS) +
                                       " seconds: " + _without_secret(error));
        _sleep_with_stop(_timings.reconnect_delay);
        return true;
    }

    bool _handle_websocket_failure(const WebSocketError& error) {
        switch (error.kind()) {
            case WebSocketFailure::normal_close:
                return true;
            case WebSocketFailure::invalid_uri:
                _report_quietly("error", "Invalid ZAVRO URI: " + _without_secret(error.what()));
                return false;
            case WebSocketFailure::handshake_refused: {
                std::string message = "ZAVRO connection failed: " + _without_secret(error.what());
                if (const std::string reason = refusal_reason(error); !reason.empty()) {
                    message += ' ';
                    message += _without_secret(reason);
                }
                _report_quietly("error", message);
                return false;
            }
            case WebSocketFailure::other:
                break;
        }
        return _handle_other_failure(error.what());
    }

    // One connection attempt, its failure handling and its clean-up.
    // Answers whether the thread goes on.
    bool _attempt() {
        std::shared_ptr<WebSocketConnection> websocket;
        bool go_on = false;
        try {
            WebSocketOptions options;
            options.max_queued_messages = 4096;
            options.max_message_size = _timings.max_message_bytes;
            options.max_queued_bytes = static_cast<std::size_t>(
                std::min<std::uint64_t>(2 * _timings.max_message_bytes, MAX_QUEUED_BYTES));
            websocket = _connector(_uri, options);
            {
                std::lock_guard lock(_connection_lock);
                _websocket = websocket;
            }
            _connected = true;
            websocket->send_text(build_hello_message());
            _emit_status("status", CONNECTED_MESSAGE);
            while (!_stop_event) {
                _drain_commands(*websocket);
                const auto message = websocket->receive(_receive_wait());
                _flush_reports();
                if (!message) {
                    _check_request_time_out();
                    websocket->ping();
                    continue;
                }
                _handle_message(*message);
                _check_request_time_out();
            }
            websocket->close();
        } catch (const WebSocketError& error) {
            if (websocket) {
                websocket->close();
            }
            go_on = _handle_websocket_failure(error);
        } catch (...) {
            const std::string error = common::describe_current_exception();
            if (websocket) {
                websocket->close();
            }
            go_on = _handle_other_failure(error);
        }
        _connected = false;
        {
            std::lock_guard lock(_connection_lock);
            _websocket.reset();
        }
        _clear_pending();
        try {
            _emit_voices({});
        } catch (...) {
        }
        return go_on;
    }

    void _run() {
        if (const auto message = validate_zavro_uri(_uri)) {
            _report_quietly("error", *message);
            return;
        }
        if (!_connector) {
            _report_quietly("error", NO_WEB_SOCKET_MESSAGE);
            return;
        }
        while (!_stop_event && _attempt()) {
        }
        // What was held back is still told before the thread ends.
        try {
            if (_status_callback) {
                _deliver_reports(_throttle.drain());
            }
        } catch (...) {
        }
    }
};

ZavroSpeechClient::ZavroSpeechClient(std::string_view uri, ZavroCallbacks callbacks,
                                     WebSocketConnector connector, ZavroTimings timings)
    : _state(std::make_shared<State>()) {
    _state->_uri = common::trim(uri);
    _state->_voices_callback = std::move(callbacks.voices);
    _state->_audio_callback = std::move(callbacks.audio);
    _state->_status_callback = std::move(callbacks.status);
    _state->_connector = std::move(connector);
    _state->_timings = timings;
    _state->_throttle = ReportThrottle(timings.report_limits);
}

ZavroSpeechClient::~ZavroSpeechClient() {
    _state->_stop_event = true;
    _state->_connected = false;
    std::lock_guard lock(_state->_callback_lock);
    _state->_closed = true;
}

void ZavroSpeechClient::start() {
    if (_thread && _thread->alive()) {
        return;
    }
    _state->_stop_event = false;
    _thread = std::make_unique<ThreadHandle>();
    _thread->thread = std::thread([state = _state, end = _thread->signal] {
        state->_run();
        ThreadHandle::mark_ended(*end);
    });
}

bool ZavroSpeechClient::speak(std::string_view voice, std::string_view text) {
    if (!_state->_connected) {
        return false;
    }
    auto request_text = make_request_text(voice, text);
    if (!request_text) {
        return false;
    }
    _state->_command_queue.put(Command{_state->_allocate_request_id(), std::move(*request_text)});
    return true;
}

void ZavroSpeechClient::close() {
    State& state = *_state;
    state._stop_event = true;
    state._connected = false;
    state._clear_pending();
    std::shared_ptr<WebSocketConnection> websocket;
    {
        std::lock_guard lock(state._connection_lock);
        websocket = state._websocket;
    }
    if (websocket) {
        websocket->close();
    }
    if (_thread) {
        _thread->join_for(state._timings.close_wait);
    }
    _thread.reset();
    {
        std::lock_guard lock(state._callback_lock);
        state._closed = true;
    }
    if (state._voices_callback) {
        try {
            state._voices_callback({});
        } catch (...) {
        }
    }
}

}  // namespace orlune::zavro_client
