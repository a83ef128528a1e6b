// SPDX-License-Identifier: MIT
#pragma once

// The Twitch live-chat reader: Twitch's chat servers read anonymously, as
// Twitch documents it for chat clients: IRC over a secure WebSocket, a
// "justinfan" login that needs no account, the tags and commands
// capabilities, and the channel joined. Keep-alives are answered. When the
// server asks the reader to leave (RECONNECT), it joins anew on a second
// connection before it lets the first go, so that nothing is missed; a
// connection that is dropped (or never answers) ends the reader, so that the
// chat worker connects anew with its own notice and pause. The delivered ids
// carry over both, so that nothing comes twice.
//
// Threads: the factory and the reader's constructor run on the worker thread;
// is_alive, get, resume_point and resume_from on the worker thread;
// terminate on any thread.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "orlune/chat_client/live_chat_reader.h"
#include "orlune/zavro_client/websocket_connection.h"

namespace orlune::adapters::twitch {

inline constexpr std::string_view DEFAULT_TWITCH_CHAT_URI = "wss://irc-ws.chat.twitch.tv:443";
inline constexpr const char* TWITCH_CHAT_URI_VARIABLE = "ORLUNE_TWITCH_CHAT_URI";

// The reader's waits and limits. Production values by default; tests inject
// shorter ones.
struct TwitchReaderTimings {
    // How long one get waits for the first message before it returns empty.
    std::chrono::milliseconds receive_wait{200};
    // With nothing received for this long, the reader sends a keep-alive of
    // its own (Twitch's come about every five minutes)...
    std::chrono::milliseconds idle_before_ping{60'000};
    // ... and takes the connection for dropped when nothing answers it.
    std::chrono::milliseconds ping_answer_wait{20'000};
};

// The most one get takes from the connection: a flood is delivered in
// batches of this size while the rest waits in the connection's queue.
inline constexpr std::size_t MAX_LINES_PER_BATCH = 500;
// The largest WebSocket message taken: Twitch sends one line, or a few, per
// message; a longer one ends the connection.
inline constexpr std::size_t MAX_TWITCH_MESSAGE_BYTES = 256 * 1024;

// A factory that creates readers of Twitch channels through `connector` on
// `uri`. Creating a reader opens the connection and logs in; it throws a
// std::runtime_error with a user-facing text when that fails (also when the
// stream is no Twitch channel). Any thread.
chat_client::LiveChatReaderFactory make_twitch_reader_factory(
    zavro_client::WebSocketConnector connector,
    std::string uri = std::string(DEFAULT_TWITCH_CHAT_URI), TwitchReaderTimings timings = {});

// The URI when `value` is a wss:// URI, or a ws:// one on a loopback host
// (localhost, 127.0.0.0/8, [::1]); nothing otherwise. Any thread.
std::optional<std::string> accepted_twitch_chat_uri(std::string_view value);

// The chat URI the application uses: ORLUNE_TWITCH_CHAT_URI when it is set
// and accepted, Twitch's own otherwise. Any thread.
std::string twitch_chat_uri_from_environment();

}  // namespace orlune::adapters::twitch
