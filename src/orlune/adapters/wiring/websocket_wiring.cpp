// SPDX-License-Identifier: MIT
// The WebSocket client of this build: the Beast adapter.

#include "orlune/adapters/websocket/websocket_connector.h"
#include "orlune/adapters/wiring/production_adapters.h"

namespace orlune::adapters::wiring {

zavro_client::WebSocketConnector production_websocket_connector() {
    return websocket::make_websocket_connector();
}

}  // namespace orlune::adapters::wiring
