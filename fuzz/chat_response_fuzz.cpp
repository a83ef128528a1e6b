// SPDX-License-Identifier: MIT
// Whatever a get_live_chat response holds, the parser either refuses it with
// ReaderError or maps it (and the reader's delivery takes what it maps); the outcome does not
// depend on whether the body came with spare capacity (read in place) or without (copied), nor on
// what the same parser read before.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "orlune/adapters/youtube/chat_delivery.h"
#include "orlune/adapters/youtube/chat_response.h"
#include "orlune/adapters/youtube/reader_error.h"
#include "orlune/common/text.h"

namespace {

using namespace orlune::adapters::youtube;

void put(std::string& out, const std::optional<std::string>& value) {
    out += value ? "+" + std::to_string(value->size()) + ":" + *value : std::string("-");
}

std::string trimmed(const std::string& text) {
    return orlune::common::trim(text);
}

// Well-formed UTF-8 without line breaks, control characters or bidirectional
// overrides, embeddings and isolates.
bool is_one_clean_line(const std::string& line) {
    if (!orlune::common::is_valid_utf8(line)) {
        return false;
    }
    std::size_t pos = 0;
    while (pos < line.size()) {
        const char32_t c = orlune::common::decode_utf8(line, pos);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
            (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
            return false;
        }
    }
    return true;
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
            const bool replacement = entry.role == ParsedChatItem::Role::replacement;
            if (replacement == entry.target_id.empty() ||
                message.author != trimmed(message.author)) {
                std::abort();  // a replacement names its target; names come trimmed
            }
            out += "\n" + entry.key + "|" + std::to_string(static_cast<int>(entry.role)) + "|" +
                   entry.target_id + "|" + std::to_string(static_cast<int>(message.kind));
            put(out,
                message.sent_at
                    ? std::optional(std::to_string(message.sent_at->time_since_epoch().count()))
                    : std::nullopt);
            put(out, message.author);
            put(out, message.author_channel_id);
            put(out, message.text);
            put(out, message.amount);
            put(out, message.elapsed_time);
        }
        for (const auto& removal : response.removals) {
            if (removal.item_id.empty() == removal.author_channel_id.empty()) {
                std::abort();  // a removal names exactly one item or one author
            }
            out += "\nremoved " + removal.item_id + "|" + removal.author_channel_id;
        }
        // What the reader makes of it: never more lines than chat items.
        ChatDelivery delivery(16, orlune::chat_client::ChatTimePoint::min());
        const auto batch = delivery.take(response, orlune::chat_client::ChatTimePoint{});
        if (batch.messages.size() > response.items.size() ||
            batch.removals.size() != response.removals.size()) {
            std::abort();
        }
        for (const auto& message : batch.messages) {
            const std::string line = orlune::chat_client::format_chat_message(message);
            if (!is_one_clean_line(line)) {
                std::abort();  // a line is one line of well-formed, visible text
            }
            out += "\nline " + line;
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
