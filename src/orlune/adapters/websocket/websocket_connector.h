// SPDX-License-Identifier: MIT
#pragma once

// The production WebSocket client: Boost.Beast over Boost.Asio, with OpenSSL
// for wss (system trust store, SNI, host-name verification). Each connection
// runs its own I/O thread; everything Beast stays inside the .cpp.

#include <chrono>

#include "orlune/zavro_client/websocket_connection.h"

namespace orlune::adapters::websocket {

struct WebSocketTimeouts {
    // Limit of each opening step: resolving, TCP connect, TLS and the upgrade.
    std::chrono::milliseconds open{10000};
    // Limit of the closing handshake before the socket is simply shut.
    std::chrono::milliseconds close{3000};
};

// A connector for ws and wss URIs. User information in the URI (percent-escapes
// decoded) goes with the opening handshake as HTTP Basic authentication.
// Error texts never contain the URI. Any thread.
zavro_client::WebSocketConnector make_websocket_connector(WebSocketTimeouts timeouts = {});

}  // namespace orlune::adapters::websocket
