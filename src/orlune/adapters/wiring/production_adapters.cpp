#include "orlune/adapters/wiring/production_adapters.h"

#include "orlune/adapters/youtube/youtube_reader.h"

namespace orlune::adapters::wiring {

chat_client::LiveChatReaderFactory production_chat_reader_factory() {
    // ORLUNE_YOUTUBE_ORIGIN lets tests point the real program at a local
    // server; anything but https or loopback http is ignored.
    return youtube::make_youtube_reader_factory(youtube::youtube_origin_from_environment());
}

}  // namespace orlune::adapters::wiring
