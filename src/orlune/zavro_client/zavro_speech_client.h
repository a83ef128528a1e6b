// SPDX-License-Identifier: MIT
#pragma once

// The remote speech client: one WebSocket connection to the ZAVRO aggregor,
// kept on a background thread (the client thread), that announces the
// protocol revision, sends queued speech requests strictly one at a time,
// hands voice lists, audio clips and status reports to three callbacks and
// reconnects after failures.
//
// Threads: the owner's thread (the UI thread) constructs the client and calls
// start, speak and close. Callbacks run on the client thread, except the empty
// voice list at the end of close, which runs on the thread that calls close.
// Once close has returned no further callback comes. Callbacks must not call
// close.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/zavro_client/report_throttle.h"
#include "orlune/zavro_client/websocket_connection.h"

namespace orlune::zavro_client {

// The wait before a new connection attempt after a failure.
inline constexpr int RECONNECT_DELAY_SECONDS = 3;

// The largest message taken from the service. A spoken chat line (at most 200
// characters: 10-30 s, under a minute even when read slowly) is about 1-3 MB
// as 16-bit 48 kHz mono WAV (96,000 bytes a second) and far less as MP3 or
// Ogg; 8 MiB holds 87 s of it, 43 s in stereo. A larger message ends the
// connection as soon as its frame header arrives, before it is buffered, with
// a warning, and the client connects again.
inline constexpr std::uint64_t MAX_MESSAGE_BYTES = 8 * 1024 * 1024;
// Received messages held before reading pauses, in bytes.
inline constexpr std::size_t MAX_QUEUED_BYTES = 2 * MAX_MESSAGE_BYTES;
// How long a sent request may go unanswered before the connection counts as
// lost (a real service answers a chat line within a few seconds).
inline constexpr int REQUEST_TIMEOUT_SECONDS = 30;

// A new voice list (a copy the receiver may keep).
using VoicesCallback = std::function<void(std::vector<std::string> voices)>;
// The clip of a finished request and its file type as the service named it.
using AudioCallback = std::function<void(std::string file_type, std::string clip)>;
// A status report: level "status", "warning" or "error"; the message is never
// empty. Repeats and storms arrive collapsed (see report_throttle.h).
using StatusCallback = std::function<void(std::string level, std::string message)>;

// The three optional callbacks; an empty one means that kind of event is not delivered.
struct ZavroCallbacks {
    VoicesCallback voices;
    AudioCallback audio;
    StatusCallback status;
};

// The client's waits. Production uses the defaults; tests shorten them.
struct ZavroTimings {
    std::chrono::milliseconds reconnect_delay{RECONNECT_DELAY_SECONDS * 1000};
    // One receive wait; a ping follows every wait that ends without a message.
    std::chrono::milliseconds receive_turn{1000};
    // How often the reconnect wait looks at the stop flag.
    std::chrono::milliseconds stop_poll{100};
    // The longest close waits for the client thread.
    std::chrono::milliseconds close_wait{2000};
    // A request unanswered this long ends the connection with a warning.
    std::chrono::milliseconds request_timeout{REQUEST_TIMEOUT_SECONDS * 1000};
    // The largest message taken; larger ones end the connection.
    std::uint64_t max_message_bytes = MAX_MESSAGE_BYTES;
    // How status reports are collapsed before they reach the callback.
    ReportLimits report_limits{};
};

class ZavroSpeechClient {
public:
    // Nothing starts here. The URI is trimmed; an empty connector means no
    // WebSocket client is available. Owner's thread.
    ZavroSpeechClient(std::string_view uri, ZavroCallbacks callbacks, WebSocketConnector connector,
                      ZavroTimings timings = {});

    // Without close: asks the client thread to end and silences every
    // callback, without waiting (a thread that has ended is joined, one still
    // running ends on its own). Owner's thread.
    ~ZavroSpeechClient();

    ZavroSpeechClient(const ZavroSpeechClient&) = delete;
    ZavroSpeechClient& operator=(const ZavroSpeechClient&) = delete;

    // Starts the client thread unless one of this client is still alive. Owner's thread.
    void start();

    // Queues one speech request; dropped while not connected or when voice or
    // text is blank. Returns at once: true when queued. Owner's thread.
    bool speak(std::string_view voice, std::string_view text);

    // Ends the session: closes the connection, waits at most close_wait for
    // the client thread and joins it, then delivers the empty voice list on
    // this thread. Safe on a client that was never started. Owner's thread.
    void close();

private:
    struct State;
    struct ThreadHandle;
    std::shared_ptr<State> _state;
    std::unique_ptr<ThreadHandle> _thread;
};

}  // namespace orlune::zavro_client
