#pragma once

// Chat message records and the one line of text that is logged and spoken for
// each of them. Pure functions over immutable values, safe on any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "orlune/chat_client/live_chat_reader.h"

namespace orlune::chat_client {

// A value of a record key that is not a mapping: null, text or a number.
using ChatScalar = std::variant<std::monostate, std::string, std::int64_t, double>;
// A nested mapping, such as `author` with its key `name`.
using ChatMapping = std::map<std::string, ChatScalar, std::less<>>;
// A record value: null (std::monostate), text, an integer, a floating-point
// number or a nested mapping.
using ChatValue = std::variant<std::monostate, std::string, std::int64_t, double, ChatMapping>;

// A chat message record: text keys to values; a key that is not in the map is
// absent. Keys read by format_chat_message: author (mapping with name),
// author_name, message_type, type, time_text, elapsed_time, datetime,
// timestamp (microseconds), purchase_amount, money, message, header_message.
using ChatMessage = std::map<std::string, ChatValue, std::less<>>;

// The label put in front of the body, by normalised message type.
inline const std::map<std::string, std::string, std::less<>> MESSAGE_LABELS = {
    {"paid_message", "Super Chat"},
    {"paid_sticker", "Super Sticker"},
    {"membership_item", "Membership"},
};

// The body of a message with neither amount nor text, by normalised type.
inline const std::map<std::string, std::string, std::less<>> MESSAGE_FALLBACKS = {
    {"membership_item", "Joined the channel"},
};

// The live-chat reader's type names and their normalised types.
inline const std::map<std::string, std::string, std::less<>> CHAT_ITEM_TYPE_MAP = {
    {"textMessage", "text_message"},
    {"superChat", "paid_message"},
    {"superSticker", "paid_sticker"},
    {"newSponsor", "membership_item"},
};

// True when the value counts as present: not null, not empty text, not the
// number zero and not an empty mapping.
bool is_present(const ChatValue& value) noexcept;
bool is_present(const ChatScalar& value) noexcept;

// The plain text form of a value: text as it is, integers in decimal,
// floating-point numbers in their shortest round-trip form ("5.0", "1e+16",
// "inf", "nan"), null as empty text, a mapping as "{key: value, ...}".
std::string value_to_text(const ChatValue& value);
std::string value_to_text(const ChatScalar& value);

// One line for the record: "[time] author: label: amount | text", with the
// fallbacks for every missing part; the time prefix only when include_time.
std::string format_chat_message(const ChatMessage& message, bool include_time = true);

// A timestamp in microseconds as MM:SS, or HH:MM:SS from one hour on; negative
// values count as zero. Timestamps that are not finite, or whose seconds do
// not fit in 64 bits, give "--:--".
std::string _timestamp_to_text(double timestamp);
std::string _timestamp_to_text(std::int64_t timestamp);

// A reader type name ("superChat") as a normalised type ("paid_message"); a
// missing or empty type is "textMessage".
std::string _normalize_message_type(const std::optional<std::string>& raw_type);

// The item's elapsed time, else the clock part of its date and time, else
// "--:--".
std::string _extract_time_text(const ChatItem& item);

// The record of a chat item, with exactly the keys author, message,
// message_type, purchase_amount and time_text.
ChatMessage _message_from_chat_item(const ChatItem& item);

}  // namespace orlune::chat_client
