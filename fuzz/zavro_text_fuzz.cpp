// SPDX-License-Identifier: MIT
// Whatever text message the service sends, reading it asks for at most one
// kind of outcome: a protocol failure, or a voice list of trimmed non-empty
// names and nothing else, or a finished request and one status report whose
// level is known and whose message is not empty.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orlune/common/text.h"
#include "orlune/zavro_client/zavro_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune::zavro_client;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TextMessageOutcome outcome = read_text_message(text);
    if (outcome.failure &&
        (outcome.voices || outcome.finish_token || outcome.status || outcome.failure->empty())) {
        std::abort();
    }
    if (outcome.voices) {
        if (outcome.finish_token || outcome.status) {
            std::abort();
        }
        for (const auto& name : *outcome.voices) {
            if (name.empty() || orlune::common::trim(name) != name) {
                std::abort();
            }
        }
    }
    if (outcome.status) {
        const auto& level = outcome.status->level;
        if (outcome.status->message.empty() ||
            (level != "status" && level != "warning" && level != "error")) {
            std::abort();
        }
    }
    if (outcome.finish_token && outcome.finish_token->find('_') != std::string::npos) {
        std::abort();
    }
    return 0;
}
