// SPDX-License-Identifier: MIT
#pragma once

// The port through which the remote speech client speaks WebSocket. The
// adapter in adapters/websocket implements it; tests may pass their own
// connector. Failures are thrown as WebSocketError, whose kind tells apart
// the cases the client handles differently.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orlune::zavro_client {

enum class WebSocketFailure {
    // The closing handshake ended with 1000, 1001 or no status, or this side
    // closed the connection.
    normal_close,
    // The URI cannot be used as a WebSocket URI (no host name, for example).
    invalid_uri,
    // The service answered the opening handshake with an HTTP response that
    // does not switch protocols.
    handshake_refused,
    // Everything else: resolving, connecting, TLS, an abnormal end, ...
    other,
};

// A failure of the connection. what() is the library's description and never
// contains the URI's password. For a refused handshake the response's reason
// phrase and raw body come along.
class WebSocketError : public std::runtime_error {
public:
    WebSocketError(WebSocketFailure kind, const std::string& message,
                   std::string reason_phrase = {}, std::string body = {})
        : std::runtime_error(message),
          _kind(kind),
          _reason_phrase(std::move(reason_phrase)),
          _body(std::move(body)) {}

    WebSocketFailure kind() const noexcept { return _kind; }
    const std::string& reason_phrase() const noexcept { return _reason_phrase; }
    const std::string& body() const noexcept { return _body; }

private:
    WebSocketFailure _kind;
    std::string _reason_phrase;
    std::string _body;
};

// One received message: a text frame's UTF-8 text or a binary frame's bytes.
struct WebSocketMessage {
    bool binary = false;
    std::string data;
};

// One open WebSocket connection. send_text, receive and ping belong to one
// thread (the client thread); close may be called from any thread, any number
// of times, also while that thread waits in receive.
class WebSocketConnection {
public:
    virtual ~WebSocketConnection() = default;

    // Sends one text frame; returns once it is written. Throws WebSocketError.
    virtual void send_text(std::string_view text) = 0;

    // The next received message, or none when the time-out passes first.
    // Throws WebSocketError once the connection has ended and nothing queued is left.
    virtual std::optional<WebSocketMessage> receive(std::chrono::milliseconds timeout) = 0;

    // Sends a ping without waiting for its answer. Throws WebSocketError.
    virtual void ping() = 0;

    // Closes the connection (closing handshake, bounded in time); never throws.
    // Returns once the connection is closed.
    virtual void close() noexcept = 0;
};

struct WebSocketOptions {
    // Received messages that may wait in the queue before reading pauses.
    std::size_t max_queued_messages = 4096;
    // Bytes of received messages that may wait in the queue before reading
    // pauses (at least one message always fits).
    std::size_t max_queued_bytes = 16 * 1024 * 1024;
    // The largest incoming message in bytes; none: no limit. A frame that
    // would make a message larger ends the connection as soon as its header
    // arrives, before its payload is buffered, with a WebSocketError of kind
    // `other` that names the limit.
    std::optional<std::uint64_t> max_message_size;
};

// Opens a connection on a ws or wss URI; user information in the URI is sent
// as HTTP Basic authentication. Blocks until the connection is open. Throws
// WebSocketError.
using WebSocketConnector = std::function<std::shared_ptr<WebSocketConnection>(
    const std::string& uri, const WebSocketOptions& options)>;

}  // namespace orlune::zavro_client
