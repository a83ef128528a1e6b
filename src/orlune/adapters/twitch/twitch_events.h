// SPDX-License-Identifier: MIT
#pragma once

// What one line of Twitch's chat means for the reader: a chat item (message,
// cheer, subscription, gift, raid, announcement), a removal, a keep-alive to
// answer, a request to reconnect, the channel joined, or a refusal. Pure
// functions over plain values, safe on any thread. The texts of the lines are
// written here in the program's own words from the line's tags, never taken
// from the site's own prose; every string stays as the site sent it
// otherwise, for format_chat_message to clean.

#include <string>
#include <string_view>

#include "orlune/adapters/twitch/irc_line.h"
#include "orlune/chat_client/live_chat_reader.h"

namespace orlune::adapters::twitch {

struct TwitchEvent {
    enum class Kind {
        ignored,       // nothing the reader acts on (the server's greetings, states)
        chat_item,     // `message`
        removal,       // `removal`: one item, or every item of one author
        chat_cleared,  // every item so far is taken out of the chat
        ping,          // answer "PONG :" + `text`
        pong,          // the answer to the reader's own keep-alive
        reconnect,     // the server is about to close this connection
        joined,        // the channel was joined (`text`: the channel)
        refused,       // the channel cannot be read; `text` says why
    };
    Kind kind = Kind::ignored;
    chat_client::ChatMessage message{};
    chat_client::ChatRemoval removal{};
    std::string text{};
    // A gift of subscriptions to the community: how many; Twitch then sends
    // one gift line per subscription from the same gifter, which the reader
    // folds into this one line. Zero for every other event.
    int community_gifts = 0;
    // A single gift's line: true, so that the reader can tell it from the rest.
    bool single_gift = false;
};

// The meaning of one parsed line for a reader logged in as `own_nick`.
TwitchEvent interpret_twitch_line(const IrcLine& line, std::string_view own_nick);

// "Tier 1", "Tier 2", "Tier 3" or "Prime" for a msg-param-sub-plan value;
// empty for any other.
std::string subscription_plan_name(std::string_view plan);

}  // namespace orlune::adapters::twitch
