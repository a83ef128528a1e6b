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
            if (entry.key.empty()) {
                std::abort();  // every delivered item carries an id or a key
            }
            const auto& message = entry.message;
            if (!message.id.empty() && message.id != entry.key) {
                std::abort();  // an item with an id is de-duplicated by it
            }
            out += "\n" + entry.key + "|" + std::to_string(static_cast<int>(message.kind));
            put(out,
                message.sent_at
                    ? std::optional(std::to_string(message.sent_at->time_since_epoch().count()))
                    : std::nullopt);
            put(out, message.author);
            put(out, message.text);
            put(out, message.amount);
            put(out, message.elapsed_time);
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
