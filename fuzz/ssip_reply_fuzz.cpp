// SPDX-License-Identifier: MIT
// Whatever a speech server sends, cut anywhere, the reply reader either gives
// replies within its bounds or refuses with SsipError; it never takes more
// than its bounds allow.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orlune/adapters/speech_output/ssip_reply.h"

using orlune::adapters::SsipError;
using orlune::adapters::SsipReplyReader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte says where the bytes are cut into reads.
    const std::size_t step = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    SsipReplyReader reader;
    try {
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            reader.feed(bytes.substr(at, step));
            while (auto reply = reader.next()) {
                if (reply->data.size() > SsipReplyReader::MAX_REPLY_LINES ||
                    reply->text.size() > SsipReplyReader::MAX_LINE_BYTES) {
                    std::abort();
                }
                for (const auto& line : reply->data) {
                    if (line.size() > SsipReplyReader::MAX_LINE_BYTES) {
                        std::abort();
                    }
                }
            }
        }
    } catch (const SsipError&) {
        // Refused: the connection would be closed.
    }
    return 0;
}
