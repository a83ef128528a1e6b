// A build without a WebSocket adapter: the remote engine reports that it
// cannot connect, and everything else works.

#include "orlune/adapters/wiring/production_adapters.h"

namespace orlune::adapters::wiring {

zavro_client::WebSocketConnector production_websocket_connector() {
    return {};
}

}  // namespace orlune::adapters::wiring
