// SPDX-License-Identifier: MIT
// Whatever binary frame the service sends, reading it ignores a frame shorter
// than 4 bytes, fails only on metadata that opens a JSON object, and otherwise
// gives a file type, a token without underscores and a clip that is exactly
// the bytes after the metadata. Plain metadata carries its own token.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orlune/common/text.h"
#include "orlune/zavro_client/zavro_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune::zavro_client;
    const std::string_view frame(reinterpret_cast<const char*>(data), size);
    const AudioFrameOutcome outcome = read_audio_frame(frame);
    if (size < 4) {
        if (!outcome.ignored || outcome.failure) {
            std::abort();
        }
        return 0;
    }
    if (outcome.ignored) {
        std::abort();
    }
    const std::size_t length = data[0] | (std::size_t{data[1]} << 8);
    const std::string_view metadata = frame.substr(2, length);
    const std::string text = decode_utf8_dropping_invalid(metadata);
    if (!orlune::common::is_valid_utf8(text)) {
        std::abort();
    }
    if (outcome.failure) {
        if (text.empty() || text.front() != '{') {
            std::abort();  // only JSON metadata can be malformed
        }
        return 0;
    }
    const std::string_view clip =
        2 + length <= size ? frame.substr(2 + length) : std::string_view();
    if (outcome.clip != clip || outcome.file_type.empty() ||
        outcome.token.find('_') != std::string::npos) {
        std::abort();
    }
    if ((text.empty() || text.front() != '{') && outcome.token != request_token(text)) {
        std::abort();
    }
    return 0;
}
