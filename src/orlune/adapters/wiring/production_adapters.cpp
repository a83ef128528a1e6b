#include "orlune/adapters/wiring/production_adapters.h"

#include "orlune/adapters/credential_store/credential_store.h"
#include "orlune/adapters/speech_output/platform_speech_output_library.h"
#include "orlune/adapters/youtube/youtube_reader.h"

namespace orlune::adapters::wiring {

chat_client::LiveChatReaderFactory production_chat_reader_factory() {
    // ORLUNE_YOUTUBE_ORIGIN lets tests point the real program at a local
    // server; anything but https or loopback http is ignored.
    return youtube::make_youtube_reader_factory(youtube::youtube_origin_from_environment());
}

std::shared_ptr<speech::SpeechOutputLibrary> production_speech_output_library() {
    return make_platform_speech_output_library();
}

std::shared_ptr<speech::CredentialStore> production_credential_store() {
    return make_credential_store();
}

}  // namespace orlune::adapters::wiring
