// SPDX-License-Identifier: MIT
// Whatever the user pastes, extract_video_id either returns an 11-character ID
// or throws InvalidInputError; the canonical link always agrees with it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orlune/chat_client/stream_links.h"
#include "orlune/common/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    try {
        const std::string id = orlune::chat_client::extract_video_id(input);
        if (id.size() != 11) {
            std::abort();
        }
        if (orlune::chat_client::canonical_stream_url(input) !=
            "https://www.youtube.com/watch?v=" + id) {
            std::abort();
        }
    } catch (const orlune::common::InvalidInputError&) {
        // The expected failure for input that names no video.
    }
    return 0;
}
