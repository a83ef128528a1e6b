/*
 * Parses a chat response with simdjson's on-demand parser, which reads the text forward once, so
 * the functions walk an object's fields in whatever order they come and pick out the known keys.
 * `parse` runs `parse_padded`, from which the contents go down through actions and items to
 * `read_renderer`, which collects raw fields, and `map_renderer`, which builds the message once
 * they are all known. Converting a value of the wrong type throws `simdjson_error`; `parse` turns
 * that into `ReaderError` or, for a damaged string, repairs the text and parses it once more.
 */
#include "orlune/adapters/youtube/chat_response.h"

#include <simdjson.h>

#include <charconv>
#include <chrono>
#include <string_view>

#include "orlune/adapters/youtube/reader_error.h"
#include "orlune/common/text.h"

namespace orlune::adapters::youtube {

namespace od = simdjson::ondemand;

namespace {

// The chat renderers the reader delivers, and the placeholder of a held message.
enum class RendererKind {
    text,
    paid,
    sticker,
    membership,
    gift_purchase,
    gift_redemption,
    jewels_gift,
    legacy_paid,
    donation,
    placeholder,
};

// A name not listed gives nothing, and `read_item` then passes over the renderer without reading
// its value. A new renderer needs a line here, an enumerator, and a case in `map_renderer`.
std::optional<RendererKind> renderer_kind(od::raw_json_string name) {
    if (name == "liveChatTextMessageRenderer")
        return RendererKind::text;
    if (name == "liveChatPaidMessageRenderer")
        return RendererKind::paid;
    if (name == "liveChatPaidStickerRenderer")
        return RendererKind::sticker;
    if (name == "liveChatMembershipItemRenderer")
        return RendererKind::membership;
    if (name == "liveChatSponsorshipsGiftPurchaseAnnouncementRenderer") {
        return RendererKind::gift_purchase;
    }
    if (name == "liveChatSponsorshipsGiftRedemptionAnnouncementRenderer") {
        return RendererKind::gift_redemption;
    }
    if (name == "giftMessageViewModel")
        return RendererKind::jewels_gift;
    if (name == "liveChatPlaceholderItemRenderer")
        return RendererKind::placeholder;
    if (name == "liveChatLegacyPaidMessageRenderer")
        return RendererKind::legacy_paid;
    if (name == "liveChatDonationAnnouncementRenderer")
        return RendererKind::donation;
    return std::nullopt;
}

// Declared ahead because `append_emoji` needs it for the emoji's image, while the definition
// stands further down.
std::string read_label(od::value value);

// An emoji run as text: a standard emoji is its own character, a channel's
// custom emoji its accessibility label or else its first shortcut.
void append_emoji(std::string& out, od::object emoji) {
    // The views point into the parser's string buffer, which keeps its contents until the next
    // document is parsed, so they stay valid while the remaining fields are read.
    std::string_view id, shortcut;
    std::string label;
    bool custom = false;
    for (auto field : emoji) {
        const od::raw_json_string key = field.key();
        if (key == "emojiId") {
            id = field.value().get_string();
        } else if (key == "shortcuts") {
            // Only the first shortcut is used; the others are checked, not unescaped.
            for (auto entry : field.value().get_array()) {
                if (shortcut.empty()) {
                    shortcut = entry.get_string();
                } else {
                    (void)entry.get_raw_json_string().value();
                }
            }
        } else if (key == "isCustomEmoji") {
            custom = field.value().get_bool();
        } else if (key == "image") {
            label = read_label(field.value());
        }
    }
    // Decided after the loop because `isCustomEmoji` may come after the other fields. A custom
    // emoji without a label but with the shortcut ":wave:" is written as ":wave:", and its id is
    // the last resort; for a standard emoji the id comes first and the label last.
    if (custom) {
        out.append(!label.empty() ? std::string_view(label) : !shortcut.empty() ? shortcut : id);
    } else {
        out.append(!id.empty() ? id : !shortcut.empty() ? shortcut : std::string_view(label));
    }
}

// Rich text: the runs' texts (links as their text) and emoji, in order.
void append_runs(std::string& out, od::array runs) {
    for (auto run_value : runs) {
        od::object run = run_value.get_object();
        // Other fields of a run, such as a link's target, are skipped by the iteration, which
        // moves past any value that was not read.
        for (auto field : run) {
            const od::raw_json_string key = field.key();
            if (key == "text") {
                out.append(std::string_view(field.value().get_string()));
            } else if (key == "emoji") {
                append_emoji(out, field.value().get_object());
            }
        }
    }
}

// A text object in any of its forms: {"simpleText": …}, {"runs": […]} or, in
// the newer view models, {"content": …}.
std::string read_text(od::value value) {
    // An object with none of the known keys gives an empty string rather than an error; a known
    // key with a value of the wrong type throws.
    std::string out;
    for (auto field : value.get_object()) {
        const od::raw_json_string key = field.key();
        if (key == "simpleText" || key == "content") {
            out.append(std::string_view(field.value().get_string()));
        } else if (key == "runs") {
            append_runs(out, field.value().get_array());
        }
    }
    return out;
}

// Accepts the number either as a JSON string or as a JSON integer; `type()` looks at the value
// without consuming it, so it can still be read afterwards.
std::int64_t read_timestamp(od::value value) {
    if (value.type() == od::json_type::string) {
        const std::string_view text = value.get_string();
        std::int64_t result = 0;
        const auto* end = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(text.data(), end, result);
        // Both checks are needed: `from_chars` reports an error for "" and for a number too large,
        // but for "12a" it succeeds with 12 and leaves `ptr` at the "a".
        if (ec != std::errc() || ptr != end) {
            throw ReaderError("Unexpected response from YouTube: a timestamp is not a number");
        }
        return result;
    }
    return value.get_int64();
}

std::string read_label(od::value value) {
    // {"accessibility": {"accessibilityData": {"label": …}}}, other fields skipped.
    std::string label;
    // A missing level leaves the label empty, which lets `append_emoji` fall back to a shortcut or
    // id. A level that is present but not an object throws.
    for (auto field : value.get_object()) {
        if (field.key() == "accessibility") {
            for (auto inner : field.value().get_object()) {
                if (inner.key() == "accessibilityData") {
                    for (auto data : inner.value().get_object()) {
                        if (data.key() == "label") {
                            label = std::string_view(data.value().get_string());
                        }
                    }
                }
            }
        }
    }
    return label;
}

// The author's roles from the badges beside the name: an icon badge for the
// owner, a moderator or a verified channel; a member's badge is the channel's
// own picture (its tooltip, "Member (6 months)", "New member", is localised,
// so the picture is what marks it). A badge list of a shape not known here
// gives no role rather than costing the response: roles only choose what is
// read, while losing the response would lose every line in it.
void read_badges(od::value value, chat_client::AuthorRoles& roles) {
    // The types are looked at before each conversion here, since a conversion that fails would
    // throw and end the parse of the whole response. Returning with the value unread is fine: the
    // caller's iteration skips it.
    if (value.type() != od::json_type::array) {
        return;
    }
    for (simdjson::simdjson_result<od::value> badge : value.get_array()) {
        od::value badge_value = badge.value();
        if (badge_value.type() != od::json_type::object) {
            continue;
        }
        for (auto field : badge_value.get_object()) {
            if (field.key() != "liveChatAuthorBadgeRenderer") {
                continue;
            }
            od::value renderer = field.value();
            if (renderer.type() != od::json_type::object) {
                continue;
            }
            for (auto inner : renderer.get_object()) {
                const od::raw_json_string key = inner.key();
                if (key == "customThumbnail") {
                    // Roles are only ever added, here and below, so several badges add up: a
                    // moderator who is also a member gets both, whichever badge comes first.
                    roles.member = roles.member || inner.value().type() == od::json_type::object;
                } else if (key == "icon") {
                    od::value icon = inner.value();
                    if (icon.type() != od::json_type::object) {
                        continue;
                    }
                    for (auto icon_field : icon.get_object()) {
                        if (icon_field.key() != "iconType") {
                            continue;
                        }
                        od::value type_value = icon_field.value();
                        if (type_value.type() != od::json_type::string) {
                            continue;
                        }
                        const std::string_view type = type_value.get_string();
                        // An icon type other than these three leaves the roles as they were.
                        roles.owner = roles.owner || type == "OWNER";
                        roles.moderator = roles.moderator || type == "MODERATOR";
                        roles.verified = roles.verified || type == "VERIFIED";
                    }
                }
            }
        }
    }
}

// The fields of all known renderers in one struct, as read and before any meaning is given to
// them. Which of them count depends on the renderer, and `map_renderer` decides that. A field the
// renderer lacks stays empty; `timestamp` is optional so that a missing time is not taken for time
// 0.
struct RawRenderer {
    std::string id;
    std::optional<std::int64_t> timestamp;
    std::optional<std::string> author;
    std::string channel_id;
    chat_client::AuthorRoles roles;
    std::string message, amount, sticker_label, header_primary, header_subtext;
    std::string text, subtext, event_text, detail_text;
};

// A gift purchase keeps the author and the announcement inside a nested header. They go into the
// same `RawRenderer` fields as those of the other renderers, so `map_renderer` need not know where
// they came from.
void read_gift_header(od::value value, RawRenderer& raw) {
    for (auto field : value.get_object()) {
        if (field.key() == "liveChatSponsorshipsHeaderRenderer") {
            for (auto inner : field.value().get_object()) {
                const od::raw_json_string key = inner.key();
                if (key == "authorName") {
                    raw.author = read_text(inner.value());
                } else if (key == "authorBadges") {
                    read_badges(inner.value(), raw.roles);
                } else if (key == "primaryText") {
                    raw.header_primary = read_text(inner.value());
                }
            }
        }
    }
}

RawRenderer read_renderer(od::object renderer) {
    RawRenderer raw;
    // One pass over all keys, because an on-demand value can be read once and the field order is
    // not fixed. If a key is repeated, the later text replaces the earlier one, while badge roles
    // add up.
    for (auto field : renderer) {
        const od::raw_json_string key = field.key();
        if (key == "id") {
            // Copied into a string of our own: the view would not outlive the parser's next
            // document, whereas the parsed item does.
            raw.id = std::string_view(field.value().get_string());
        } else if (key == "timestampUsec") {
            raw.timestamp = read_timestamp(field.value());
        } else if (key == "authorName") {
            raw.author = read_text(field.value());
        } else if (key == "authorExternalChannelId") {
            raw.channel_id = std::string_view(field.value().get_string());
        } else if (key == "authorBadges") {
            read_badges(field.value(), raw.roles);
        } else if (key == "message") {
            raw.message = read_text(field.value());
        } else if (key == "purchaseAmountText") {
            raw.amount = read_text(field.value());
        } else if (key == "sticker") {
            raw.sticker_label = read_label(field.value());
        } else if (key == "headerPrimaryText") {
            raw.header_primary = read_text(field.value());
        } else if (key == "headerSubtext") {
            raw.header_subtext = read_text(field.value());
        } else if (key == "text") {
            raw.text = read_text(field.value());
        } else if (key == "subtext") {
            raw.subtext = read_text(field.value());
        } else if (key == "eventText") {
            raw.event_text = read_text(field.value());
        } else if (key == "detailText") {
            raw.detail_text = read_text(field.value());
        } else if (key == "header") {
            read_gift_header(field.value(), raw);
        }
    }
    return raw;
}

std::string joined(const std::string& first, std::string_view separator,
                   const std::string& second) {
    // The separator appears only between two non-empty parts, so nested calls leave none dangling:
    // with " | ", "Member for 12 months" and an empty second part give just "Member for 12
    // months".
    if (first.empty())
        return second;
    if (second.empty())
        return first;
    std::string out = first;
    out.append(separator);
    out.append(second);
    return out;
}

// Takes `raw` by value so that its strings can be moved into the message. The role stays
// `chat_line` unless the renderer is a placeholder; `read_replace_chat_item` changes it later for
// a replacement.
ParsedChatItem map_renderer(RendererKind kind, RawRenderer raw) {
    using chat_client::ChatMessageKind;
    chat_client::ChatMessage message;
    // A name as the chat shows it: names in gift items carry a trailing space.
    message.author = common::trim(raw.author.value_or(""));
    message.author_channel_id = std::move(raw.channel_id);
    message.author_roles = raw.roles;
    ParsedChatItem parsed;
    switch (kind) {
        case RendererKind::text:
            message.kind = ChatMessageKind::text_message;
            message.text = std::move(raw.message);
            break;
        case RendererKind::paid:
            message.kind = ChatMessageKind::paid_message;
            message.amount = std::move(raw.amount);
            message.text = std::move(raw.message);
            break;
        case RendererKind::sticker:
            // The sticker's description, so that a listener hears what was sent.
            message.kind = ChatMessageKind::paid_sticker;
            message.amount = std::move(raw.amount);
            message.text = std::move(raw.sticker_label);
            break;
        case RendererKind::membership:
            if (!raw.header_primary.empty()) {
                // A milestone ("Member for 12 months"), its tier and the
                // member's own words, as the chat shows them.
                message.kind = ChatMessageKind::membership_milestone;
                // "Member for 12 months", "Gold" and "hi" become "Member for 12 months | Gold |
                // hi"; without a tier the result is "Member for 12 months | hi".
                message.text = joined(joined(raw.header_primary, " | ", raw.header_subtext), " | ",
                                      raw.message);
            } else {
                // With no primary header the item is not a milestone, and its subtext leads the
                // line.
                message.kind = ChatMessageKind::membership_item;
                message.text = joined(raw.header_subtext, " | ", raw.message);
            }
            break;
        case RendererKind::gift_purchase:
            message.kind = ChatMessageKind::membership_gift;
            message.text = std::move(raw.header_primary);
            break;
        case RendererKind::gift_redemption:
            // The receiver is the author: "received a gift membership by @gus".
            message.kind = ChatMessageKind::gift_redemption;
            message.text = std::move(raw.message);
            break;
        case RendererKind::jewels_gift:
            message.kind = ChatMessageKind::jewels_gift;
            message.text = std::move(raw.text);
            break;
        case RendererKind::placeholder:
            // No kind or text is set, as a placeholder is not shown; the id and time below are
            // still filled in, and its key is what a replacement's target is matched against.
            parsed.role = ParsedChatItem::Role::placeholder;
            break;
        case RendererKind::legacy_paid:
            message.kind = ChatMessageKind::membership_item;
            message.text = joined(raw.event_text, " / ", raw.detail_text);
            break;
        case RendererKind::donation:
            message.kind = ChatMessageKind::donation;
            message.text = joined(raw.text, " ", raw.subtext);
            break;
    }
    // The service's value counts microseconds, so 1500000 is 1.5 seconds after the clock's epoch.
    // Without a value `sent_at` stays empty, and `ChatDelivery::take` fills in the time of
    // receipt.
    if (raw.timestamp) {
        message.sent_at = chat_client::ChatTimePoint(std::chrono::microseconds(*raw.timestamp));
    }
    // Comes after the switch because the key uses the finished author and text, and before the
    // message is moved into `parsed`.
    if (raw.id.empty()) {
        // No id to de-duplicate by: the contents stand in for it.
        parsed.key.append("\x01").append(std::to_string(raw.timestamp.value_or(0)));
        // Time 1500000, author "Ann" and text "Hi" give the key \x01 1500000 \x01 Ann \x01 Hi,
        // without the spaces. The separator keeps the parts apart, so that "ab" with "c" differs
        // from "a" with "bc", and the leading one sets such a key apart from ordinary ids.
        parsed.key.append("\x01").append(message.author).append("\x01").append(message.text);
    } else {
        // Copied first, since the next line moves the id away.
        parsed.key = raw.id;
        message.id = std::move(raw.id);
    }
    parsed.message = std::move(message);
    return parsed;
}

// The renderer of an item object ({"<renderer name>": {…}}) the reader knows.
std::optional<ParsedChatItem> read_item(od::value item) {
    // Stays empty when no renderer in the object is known, and the callers then add no item.
    std::optional<ParsedChatItem> parsed;
    for (auto renderer : item.get_object()) {
        if (const auto kind = renderer_kind(renderer.key())) {
            parsed = map_renderer(*kind, read_renderer(renderer.value().get_object()));
        }
    }
    return parsed;
}

void read_add_chat_item(od::value action, std::vector<ParsedChatItem>& items) {
    for (auto field : action.get_object()) {
        if (field.key() == "item") {
            if (auto parsed = read_item(field.value())) {
                items.push_back(std::move(*parsed));
            }
        }
    }
}

// A held message approved (or any item updated): the replacement takes the
// place of the target. A placeholder replaced by a placeholder changes nothing.
void read_replace_chat_item(od::value action, std::vector<ParsedChatItem>& items) {
    // Both parts are collected before anything is decided, because the target id may come before
    // or after the replacement item.
    std::optional<ParsedChatItem> replacement;
    std::string target;
    for (auto field : action.get_object()) {
        const od::raw_json_string key = field.key();
        if (key == "targetItemId") {
            target = std::string_view(field.value().get_string());
        } else if (key == "replacementItem") {
            replacement = read_item(field.value());
        }
    }
    // Without a target there is no place to take, and without a known renderer there is nothing to
    // show, so the whole action is dropped.
    if (!replacement || replacement->role == ParsedChatItem::Role::placeholder || target.empty()) {
        return;
    }
    replacement->role = ParsedChatItem::Role::replacement;
    // The target is copied here twice and must not be moved away before. The key built from the
    // contents gives way to the target, so `ChatDelivery::take` remembers the line under one id,
    // and a later removal that names the target matches the message's id.
    if (replacement->message.id.empty()) {
        // Without an id of its own the item goes by the one it replaces.
        replacement->message.id = target;
        replacement->key = target;
    }
    replacement->target_id = std::move(target);
    items.push_back(std::move(*replacement));
}

// The one id of a removal action, under `id_key`; nothing when it is missing.
std::string read_removal_id(od::value action, std::string_view id_key) {
    std::string id;
    for (auto field : action.get_object()) {
        if (field.key() == id_key) {
            id = std::string_view(field.value().get_string());
        }
    }
    return id;
}

// Items and removals go into separate lists, each in the order of the actions; the order between
// the two lists is not kept. An action with an unknown key is skipped.
void read_actions(od::array actions, ChatResponse& response) {
    for (auto action_value : actions) {
        for (auto field : action_value.get_object()) {
            const od::raw_json_string key = field.key();
            if (key == "addChatItemAction") {
                read_add_chat_item(field.value(), response.items);
            } else if (key == "replaceChatItemAction") {
                read_replace_chat_item(field.value(), response.items);
            } else if (key == "removeChatItemAction" || key == "markChatItemAsDeletedAction") {
                // An empty id is dropped, so each removal recorded here names an item, and each
                // one recorded below names an author's channel.
                if (auto id = read_removal_id(field.value(), "targetItemId"); !id.empty()) {
                    response.removals.push_back({.item_id = std::move(id)});
                }
            } else if (key == "removeChatItemByAuthorAction" ||
                       key == "markChatItemsByAuthorAsDeletedAction") {
                if (auto id = read_removal_id(field.value(), "externalChannelId"); !id.empty()) {
                    response.removals.push_back({.author_channel_id = std::move(id)});
                }
            }
        }
    }
}

void read_continuations(od::array continuations, ChatResponse& response) {
    for (auto entry : continuations) {
        for (auto field : entry.get_object()) {
            const od::raw_json_string key = field.key();
            const bool live = key == "invalidationContinuationData" ||
                              key == "timedContinuationData" || key == "reloadContinuationData";
            // The first entry with a usable token wins, and continuations of other kinds are
            // passed over.
            if (!live || response.continuation) {
                continue;
            }
            std::optional<std::string> token;
            for (auto data : field.value().get_object()) {
                const od::raw_json_string data_key = data.key();
                if (data_key == "continuation") {
                    token = std::string(std::string_view(data.value().get_string()));
                } else if (data_key == "timeoutMs") {
                    response.timeout_ms = data.value().get_int64();
                }
            }
            // An empty token counts as none, so `continuation` is never set to an empty string and
            // a later entry can still supply one.
            if (token && !token->empty()) {
                response.continuation = std::move(token);
            }
        }
    }
}

void read_contents(od::value value, ChatResponse& response) {
    for (auto field : value.get_object()) {
        if (field.key() != "liveChatContinuation") {
            continue;
        }
        // Set as soon as the object is there, even if it has no actions, so a quiet chat can be
        // told from one that has ended.
        response.has_contents = true;
        for (auto inner : field.value().get_object()) {
            const od::raw_json_string key = inner.key();
            if (key == "continuations") {
                read_continuations(inner.value().get_array(), response);
            } else if (key == "actions") {
                read_actions(inner.value().get_array(), response);
            }
        }
    }
}

// A missing field keeps its default: code 0 or an empty string.
ApiError read_error(od::value value) {
    ApiError error;
    for (auto field : value.get_object()) {
        const od::raw_json_string key = field.key();
        if (key == "code") {
            error.code = field.value().get_int64();
        } else if (key == "status") {
            error.status = std::string_view(field.value().get_string());
        } else if (key == "message") {
            error.message = std::string_view(field.value().get_string());
        }
    }
    return error;
}

// Four hex digits at `at` as a number, or -1.
int hex4(std::string_view text, std::size_t at) {
    // The text may end inside an escape, so the length is checked before any digit is read.
    if (at + 4 > text.size()) {
        return -1;
    }
    int value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = common::hex_digit_value(text[i]);
        if (digit < 0) {
            return -1;
        }
        // "00e9" goes 0, 0, 14, then 14 * 16 + 9 = 233. Four digits give 0 to 65535, so -1 cannot
        // be mistaken for a value.
        value = value * 16 + digit;
    }
    return value;
}

// The JSON text with the faults one damaged string can carry repaired, so that
// one such message does not cost the whole response: ill-formed UTF-8 becomes
// U+FFFD, a raw control character inside a string its \u escape, and an
// escaped lone surrogate \uFFFD. Everything else is copied unchanged, so the
// parser still refuses a response that is broken otherwise.
std::string repaired_json(std::string_view json) {
    std::string out;
    // Room for the padding is asked for at once, so that the second parse can read this string in
    // place.
    out.reserve(json.size() + simdjson::SIMDJSON_PADDING);
    // Tells control characters within a string, which need an escape, from the line breaks and
    // tabs between tokens, which are valid JSON and are copied.
    bool in_string = false;
    std::size_t pos = 0;
    while (pos < json.size()) {
        const char c = json[pos];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            // Runs before `pos` is stepped because the decoder itself moves `pos` past the bytes
            // it has read. A well-formed character is written back as it was.
            common::append_utf8(out, common::decode_utf8(json, pos));
            continue;
        }
        // From here on `pos` is one past `c`.
        ++pos;
        if (!in_string) {
            in_string = c == '"';
            out.push_back(c);
        } else if (c == '"') {
            in_string = false;
            out.push_back(c);
        } else if (byte < 0x20) {
            static constexpr char HEX[] = "0123456789abcdef";
            out.append("\\u00").push_back(HEX[byte >> 4]);
            out.push_back(HEX[byte & 15]);
        } else if (c != '\\' || pos >= json.size()) {
            // An ordinary character, or a backslash that ends the text and has nothing after it to
            // look at.
            out.push_back(c);
        } else if (json[pos] != 'u') {
            out.push_back(c);
            out.push_back(json[pos++]);
        } else {
            // `pos` is at the "u": the digits are at `pos` + 1 to `pos` + 4, a following escape
            // would start at `pos` + 5, and its digits at `pos` + 7.
            const int unit = hex4(json, pos + 1);
            const bool high = unit >= 0xD800 && unit <= 0xDBFF;
            // A text cut short after "\\u" has no second escape to read.
            const bool escape_follows = pos + 7 <= json.size() && json.substr(pos + 5, 2) == "\\u";
            const int next = escape_follows ? hex4(json, pos + 7) : -1;
            if (high && next >= 0xDC00 && next <= 0xDFFF) {
                out.append(json.substr(pos - 1, 12));  // a well-formed pair
                pos += 11;
            } else if (unit >= 0xD800 && unit <= 0xDFFF) {
                out.append("\\uFFFD");
                pos += 5;
            } else {
                out.push_back(c);  // an ordinary escape; its digits follow as they are
            }
        }
    }
    // Repairs can lengthen the text, since one control character becomes six, and may have used up
    // the padding reserved at the start.
    out.reserve(out.size() + simdjson::SIMDJSON_PADDING);
    return out;
}

// One code for each kind of repair: ill-formed UTF-8, a raw control character, and a string that
// cannot be unescaped. The last also covers faults other than lone surrogates; those are left in
// place and fail again in the second parse.
bool is_repairable(simdjson::error_code code) {
    return code == simdjson::UTF8_ERROR || code == simdjson::UNESCAPED_CHARS ||
           code == simdjson::STRING_ERROR;
}

// Throws simdjson_error or ReaderError.
ChatResponse parse_padded(od::parser& parser, simdjson::padded_string_view view) {
    // Built locally and returned only when the whole document has been read, so a throw halfway
    // leaves no partial items behind and the second parse starts from an empty response.
    ChatResponse response;
    od::document doc = parser.iterate(view);
    response.items.reserve(64);
    for (auto field : doc.get_object()) {
        const od::raw_json_string key = field.key();
        if (key == "continuationContents") {
            read_contents(field.value(), response);
        } else if (key == "error") {
            response.error = read_error(field.value());
        }
    }
    // On-demand parsing does not by itself object to text after the root object. Once all is
    // consumed the location is out of bounds; with {} {} it still points at the second object.
    if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS) {
        throw ReaderError("Unexpected response from YouTube: content after the JSON document");
    }
    return response;
}

}  // namespace

// Keeps simdjson out of the header. The parser is reused between calls so that its buffers are
// too, which is why two threads must not share one `ChatResponseParser`.
struct ChatResponseParser::Impl {
    od::parser parser;
    simdjson::padded_string copy;
};

ChatResponseParser::ChatResponseParser() : _impl(std::make_unique<Impl>()) {}
// Defined here, where `Impl` is complete, because `unique_ptr` needs the full type to delete it.
ChatResponseParser::~ChatResponseParser() = default;

ChatResponse ChatResponseParser::parse(const std::string& json) {
    try {
        // simdjson may read some bytes past the end of the text, so those must belong to the
        // string's own allocation. Capacity is at least the size, so the subtraction cannot wrap.
        if (json.capacity() - json.size() >= simdjson::SIMDJSON_PADDING) {
            return parse_padded(_impl->parser, simdjson::padded_string_view(
                                                   json.data(), json.size(), json.capacity()));
        }
        // Held in `_impl`, so it outlives the parse that reads from it.
        _impl->copy = simdjson::padded_string(json);
        return parse_padded(_impl->parser, _impl->copy);
    } catch (const simdjson::simdjson_error& e) {
        // A repairable fault leaves the handler and goes on to the repair below. A `ReaderError`
        // from the parse, such as one for a bad timestamp, is not caught here and goes straight to
        // the caller.
        if (!is_repairable(e.error())) {
            throw ReaderError(std::string("Unexpected response from YouTube: ") + e.what());
        }
    }
    // Rare: only a damaged response pays for the copy.
    const std::string repaired = repaired_json(json);
    try {
        return parse_padded(
            _impl->parser,
            simdjson::padded_string_view(repaired.data(), repaired.size(), repaired.capacity()));
    } catch (const simdjson::simdjson_error& e) {
        // There is no third attempt: whatever the repair did not cure is reported with simdjson's
        // own description.
        throw ReaderError(std::string("Unexpected response from YouTube: ") + e.what());
    }
}

}  // namespace orlune::adapters::youtube
