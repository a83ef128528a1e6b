#pragma once

// Reads one get_live_chat response strictly and maps its chat actions to chat
// messages. A response of an unexpected shape throws ReaderError; an action or
// renderer the reader does not deliver (tickers, banners, polls, placeholders,
// deletions, mode changes, system notices) is skipped.
//
// Threads: a ChatResponseParser is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orlune/chat_client/live_chat_reader.h"

namespace orlune::adapters::youtube {

// One delivered chat item with what the reader needs to filter it.
struct ParsedChatItem {
    // What the reader de-duplicates by: the item's id, or for an item without
    // one a key built from its contents.
    std::string key;
    chat_client::ChatMessage message;
};

struct ApiError {
    std::int64_t code = 0;
    std::string status;
    std::string message;
};

struct ChatResponse {
    std::vector<ParsedChatItem> items;
    // False when the response carries no continuationContents (the chat ended).
    bool has_contents = false;
    // The next live continuation; nothing when the chat has no further page.
    std::optional<std::string> continuation;
    std::optional<std::int64_t> timeout_ms;
    std::optional<ApiError> error;
};

class ChatResponseParser {
public:
    ChatResponseParser();
    ~ChatResponseParser();
    ChatResponseParser(const ChatResponseParser&) = delete;
    ChatResponseParser& operator=(const ChatResponseParser&) = delete;

    // Parses a whole response body. `json` may carry spare capacity at its end;
    // without enough of it the text is copied first. Throws ReaderError.
    ChatResponse parse(const std::string& json);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orlune::adapters::youtube
