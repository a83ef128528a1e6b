#include "orlune/adapters/wiring/production_adapters.h"

namespace orlune::adapters::wiring {

chat_client::LiveChatReaderFactory production_chat_reader_factory() {
    // No live-chat reader adapter is built into this program yet.
    return {};
}

}  // namespace orlune::adapters::wiring
