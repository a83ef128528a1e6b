// SPDX-License-Identifier: MIT
#pragma once

// The chat messages of the recorded YouTube responses, read by the real
// parser: live responses as they are, the arrays of actions and the pop-out
// page inside an envelope, and the replay's inner actions unwrapped, since
// those hold most of the recorded non-Latin text.

#include <string>
#include <vector>

#include "adapters/youtube/test_files.h"
#include "orlune/adapters/youtube/chat_response.h"
#include "orlune/common/json.h"

namespace orlune::testing {

namespace detail {

// Follows the keys one object at a time from root and gives null as soon as a step is no object or
// lacks the key; with no keys it gives root itself. The kind of the value it ends on is not
// checked, and the result points into root's tree, so root must stay alive while it is used.
inline const common::JsonValue* path_in(const common::JsonValue& root,
                                        std::initializer_list<std::string_view> keys) {
    const common::JsonValue* value = &root;
    for (const std::string_view key : keys) {
        // Checked before each step, since members() is only meant for an object; a recording with
        // another shape then yields null, and the caller leaves it out.
        if (value->kind() != common::JsonValue::Kind::object) {
            return nullptr;
        }
        value = common::find_member(value->members(), key);
        if (value == nullptr) {
            return nullptr;
        }
    }
    return value;
}

// Writes the actions back to JSON text as one array, so that they can go through chat_envelope and
// the parser like a recorded response. No actions give "[]".
inline std::string actions_array(const std::vector<const common::JsonValue*>& actions) {
    std::string list = "[";
    for (const common::JsonValue* action : actions) {
        // More than the opening bracket means that an action is already in the list, so the comma
        // goes between actions and never before the first.
        if (list.size() > 1) {
            list += ",";
        }
        list += common::to_compact_json(*action, common::JsonCharacters::utf8);
    }
    return list + "]";
}

}  // namespace detail

// Every chat line of the recordings; empty when they are not present.
inline std::vector<chat_client::ChatMessage> recorded_messages() {
    std::vector<chat_client::ChatMessage> messages;
    const auto dir = recorded_fixtures();
    if (dir.empty()) {
        return messages;
    }
    // The order of the texts here becomes the order of the messages returned, which decides the
    // message a search for the first match finds.
    std::vector<std::string> responses;
    for (const char* file :
         {"youtube-chat/get_live_chat.normal.json", "youtube-chat/get_live_chat.super-chat.json",
          "youtube-chat/get_live_chat.super-sticker.json",
          "youtube-chat/get_live_chat.subscribe-member.json",
          "youtube-chat/get_live_chat.custom-emoji.json",
          "youtube-chat/get_live_chat.global-emoji1.json", "pytchat/test_stream.json",
          "pytchat/default_superchat.json"}) {
        responses.push_back(read_text_file(dir / file));
    }
    responses.push_back(
        chat_envelope(read_text_file(dir / "chat-downloader/youtube_actions.json")));

    const auto page =
        common::parse_json(read_text_file(dir / "chat-downloader/other_youtube_actions.json"));
    if (page) {
        if (const auto* actions =
                detail::path_in(*page, {"contents", "liveChatRenderer", "actions"})) {
            // Holds pointers into page, not copies, so page has to outlive the call to
            // actions_array below.
            std::vector<const common::JsonValue*> list;
            for (const auto& action : actions->items()) {
                list.push_back(&action);
            }
            responses.push_back(chat_envelope(detail::actions_array(list)));
        }
    }
    const auto replay = common::parse_json(read_text_file(dir / "pytchat/chatreplay.json"));
    if (replay) {
        if (const auto* actions = detail::path_in(
                *replay, {"continuationContents", "liveChatContinuation", "actions"})) {
            std::vector<const common::JsonValue*> list;
            // Each replay action wraps an array of its own; all of them are flattened into one
            // list, in order, and an action without that inner array adds nothing.
            for (const auto& action : actions->items()) {
                if (const auto* inner =
                        detail::path_in(action, {"replayChatItemAction", "actions"})) {
                    for (const auto& item : inner->items()) {
                        list.push_back(&item);
                    }
                }
            }
            responses.push_back(chat_envelope(detail::actions_array(list)));
        }
    }
    adapters::youtube::ChatResponseParser parser;
    for (const std::string& response : responses) {
        for (auto& item : parser.parse(response).items) {
            // Items with another role are dropped, so callers can treat each element as a line of
            // chat.
            if (item.role == adapters::youtube::ParsedChatItem::Role::chat_line) {
                messages.push_back(std::move(item.message));
            }
        }
    }
    return messages;
}

}  // namespace orlune::testing
