// SPDX-License-Identifier: MIT
#pragma once

// Chat messages as the live-chat reader delivers them, and the one line of
// text that is logged and spoken for each. Pure functions over immutable
// values, safe on any thread.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace orlune::chat_client {

// What a chat item is; it decides the label in front of the body and the body
// of an item that carries neither amount nor text.
enum class ChatMessageKind {
    text_message,          // an ordinary message
    paid_message,          // a Super Chat
    paid_sticker,          // a Super Sticker
    membership_item,       // a new member
    membership_milestone,  // a member's renewal message ("Member for 12 months")
    membership_gift,       // a viewer bought memberships for others
    gift_redemption,       // a viewer received a gift membership
    jewels_gift,           // a viewer sent a gift bought with Jewels
    donation,              // a donation announcement; the donor is in its text
    // What happens in the chat besides messages, in the service's own words;
    // no author: who did it is part of the text.
    raid,            // another channel's viewers just joined
    poll,            // a poll opened: who asks, the question, the choices
    poll_result,     // a poll ended: the question and the results
    chat_mode,       // the chat's mode changed (slow, members-only, subscribers-only)
    pinned_message,  // a message was pinned: who pinned it and the message
    // Twitch's own items.
    cheer,                 // Bits cheered with a message ("500 Bits")
    subscription,          // a new Twitch subscriber
    subscription_renewal,  // a Twitch subscriber's renewal, with its months
    subscription_gift,     // a viewer gave Twitch subscriptions to others
    announcement,          // a Twitch moderator's highlighted announcement
};

// The kinds above that are events of the chat rather than things a viewer
// wrote or paid for.
constexpr bool is_event_kind(ChatMessageKind kind) noexcept {
    return kind == ChatMessageKind::raid || kind == ChatMessageKind::poll ||
           kind == ChatMessageKind::poll_result || kind == ChatMessageKind::chat_mode ||
           kind == ChatMessageKind::pinned_message;
}

// Kinds whose line names no author: events, and a donation announcement,
// which names its donor in its own text. Their lines start with the kind's
// label, so that no text of theirs can begin a line the way Orlune's own
// "[System]" lines do.
constexpr bool is_authorless_kind(ChatMessageKind kind) noexcept {
    return is_event_kind(kind) || kind == ChatMessageKind::donation;
}

// A time of the chat in whole microseconds, the service's own resolution;
// the full 64-bit range of its timestamps fits.
using ChatTimePoint = std::chrono::sys_time<std::chrono::microseconds>;

// The roles the chat marks an author with, from the badges beside the name.
// An author may hold several (a verified moderator); none is a plain viewer.
struct AuthorRoles {
    bool owner = false;      // the channel whose stream it is
    bool moderator = false;  // a moderator of the chat
    bool member = false;     // a paying member of the channel, a new one too
    // A verified channel; on Twitch, a partner or a VIP: the chatters the
    // site marks out by name, whom a filter reads apart from everyone else.
    bool verified = false;

    bool any() const noexcept { return owner || moderator || member || verified; }
    bool operator==(const AuthorRoles&) const = default;
};

// One chat item. An empty text field is an absent one. Every field has a
// default, so that designated initializers may name only what they set.
struct ChatMessage {
    ChatMessageKind kind = ChatMessageKind::text_message;
    // The item's id in the chat, when the service gave one.
    std::string id{};
    // The author's display name; a line says "Unknown" without one, except
    // for the kinds of is_authorless_kind.
    std::string author{};
    // The author's channel id ("UC…"), when the service gave one.
    std::string author_channel_id{};
    // Paid items: the amount with its currency, as the chat shows it ("$5.00").
    std::string amount{};
    // The chat text (a sticker's description, a membership's header text).
    std::string text{};
    // Time into the stream as the service writes it ("1:02:03"), for items
    // of a recording; shown in preference to everything else.
    std::string elapsed_time{};
    // When the item was sent; shown as its local clock time.
    std::optional<ChatTimePoint> sent_at{};
    // Time into the stream as a number, shown as MM:SS or HH:MM:SS when
    // neither of the above is known.
    std::optional<std::chrono::microseconds> stream_offset{};
    // The author's roles in this chat when the item was sent.
    AuthorRoles author_roles{};
};

// How much of each part of a chat item a line shows, in characters (code
// points); longer parts end in "…". YouTube lets a viewer type at most 200
// characters in a message and 350 in a Super Chat; the longest recorded
// texts are 91 characters (a message) and 23 (a name), and a membership line
// joins a header of about 30 characters to the member's own text. A line thus
// stays short however much one item carries, as the log and speech must not
// be held up by a single item.
inline constexpr std::size_t MAX_CHAT_TEXT_CHARACTERS = 500;
inline constexpr std::size_t MAX_AUTHOR_CHARACTERS = 100;
inline constexpr std::size_t MAX_AMOUNT_CHARACTERS = 40;
inline constexpr std::size_t MAX_TIME_CHARACTERS = 32;

// One line for the message: "[time] author: label: amount | text", with the
// fallbacks for every missing part; the time prefix only when include_time.
// A kind of is_authorless_kind has no "author: " part ("[time] Raid: ...").
// Each part from the service passes common::single_line_text with its limit
// above: the line is one line, free of control and reordering characters,
// and the log shows what speech says.
// The label depends on the kind ("Super Chat", "Super Sticker", "Membership"
// for every membership event, "Donation", "Raid", "Poll", "Poll result",
// "Chat mode", "Pinned message", none for the others); a message with neither
// amount nor text has its kind's fallback body ("Joined the channel", else
// the kind spelled out: "text message").
std::string format_chat_message(const ChatMessage& message, bool include_time = true);

// The part of that line after "author: ": the kind's label, if any, and the
// body ("Super Chat: $5.00 | great", "hello").
std::string format_chat_body(const ChatMessage& message);

}  // namespace orlune::chat_client
