// SPDX-License-Identifier: MIT
#pragma once

// Reads one get_live_chat response strictly and maps its chat actions to chat
// messages, held-message placeholders and their replacements, removals, and
// the events of the chat in YouTube's own words: a raid arriving, a poll
// opened and its result, a chat mode changed, a message pinned. A response of
// an unexpected shape throws ReaderError; an action with a field of another
// type than expected is left out and the rest read. What the reader does not
// deliver (tickers, welcome and guideline notices, chat summaries, banner
// removals, poll updates, moderators' notices) is skipped.
//
// Threads: a ChatResponseParser is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orlune/chat_client/live_chat_reader.h"

namespace orlune::adapters::youtube {

// One chat item of a response with what the reader needs to filter it.
struct ParsedChatItem {
    enum class Role {
        chat_line,    // a line of its own
        placeholder,  // a held message: no line; a later replacement may fill its place
        replacement,  // takes the place of the item `target_id`
    };
    Role role = Role::chat_line;
    // What the reader de-duplicates by: the item's id, or for an item without
    // one a key built from its contents.
    std::string key;
    std::string target_id;
    // A placeholder's message has only its id and sending time.
    chat_client::ChatMessage message;
};

struct ApiError {
    std::int64_t code = 0;
    std::string status;
    std::string message;
};

struct ChatResponse {
    // In the order of the response's actions.
    std::vector<ParsedChatItem> items;
    std::vector<chat_client::ChatRemoval> removals;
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
    // without enough of it the text is copied first. A string with ill-formed
    // UTF-8, a raw control character or a lone surrogate is repaired (U+FFFD)
    // and the rest of the response read. Throws ReaderError.
    ChatResponse parse(const std::string& json);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace orlune::adapters::youtube
