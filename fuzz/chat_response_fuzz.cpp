// Whatever a get_live_chat response holds, the parser either refuses it with
// ReaderError or maps it; the outcome does not depend on whether the body came
// with spare capacity (read in place) or without (copied), nor on what the
// same parser read before.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "orlune/adapters/youtube/chat_response.h"
#include "orlune/adapters/youtube/reader_error.h"

namespace {

using namespace orlune::adapters::youtube;

void put(std::string& out, const std::optional<std::string>& value) {
    out += value ? "+" + std::to_string(value->size()) + ":" + *value : std::string("-");
}

// Everything a response carries as one text, or the refusal.
std::string outcome(ChatResponseParser& parser, const std::string& body) {
    try {
        const ChatResponse response = parser.parse(body);
        std::string out = response.has_contents ? "contents" : "none";
        put(out, response.continuation);
        put(out, response.timeout_ms ? std::optional(std::to_string(*response.timeout_ms))
                                     : std::nullopt);
        if (response.error) {
            out += "error " + std::to_string(response.error->code) + response.error->status + "|" +
                   response.error->message;
        }
        for (const ParsedChatItem& entry : response.items) {
            if (entry.id.empty()) {
                std::abort();  // every delivered item carries an id or a key
            }
            out += "\n" + entry.id;
            put(out, entry.timestamp_usec ? std::optional(std::to_string(*entry.timestamp_usec))
                                          : std::nullopt);
            const auto& item = entry.item;
            put(out, item.author ? item.author->name : std::nullopt);
            put(out, item.author ? std::optional<std::string>("a") : std::nullopt);
            put(out, item.message);
            put(out, item.type);
            put(out, item.amountString);
            put(out, item.elapsedTime);
            put(out, item.datetime);
            if (item.datetime && !item.datetime->empty() && item.datetime->size() != 19) {
                std::abort();  // "YYYY-MM-DD HH:MM:SS" or nothing
            }
        }
        return out;
    } catch (const ReaderError& e) {
        return std::string("refused ") + e.what();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ChatResponseParser reused;
    const std::string tight(reinterpret_cast<const char*>(data), size);
    std::string roomy;
    roomy.reserve(size + 64);
    roomy.assign(tight);

    ChatResponseParser fresh;
    const std::string first = outcome(fresh, tight);
    if (outcome(fresh, roomy) != first || outcome(reused, tight) != first) {
        std::abort();
    }
    return 0;
}
