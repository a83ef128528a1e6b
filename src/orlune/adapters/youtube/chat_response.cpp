// SPDX-License-Identifier: MIT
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
    mode_change,
    engagement,  // a notice of YouTube's; only a poll's result is read
    placeholder,
};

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
    if (name == "liveChatModeChangeMessageRenderer")
        return RendererKind::mode_change;
    if (name == "liveChatViewerEngagementMessageRenderer")
        return RendererKind::engagement;
    return std::nullopt;
}

// Declared ahead because `append_emoji` needs it for the emoji's image, while the definition
// stands further down.
std::string read_label(od::value value);

// An emoji run as text: a standard emoji is its own character, a channel's
// custom emoji its accessibility label or else its first shortcut. True when
// the text is such a name rather than the emoji's own character.
bool append_emoji(std::string& out, od::object emoji) {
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
    if (custom) {
        out.append(!label.empty() ? std::string_view(label) : !shortcut.empty() ? shortcut : id);
        return true;
    }
    out.append(!id.empty() ? id : !shortcut.empty() ? shortcut : std::string_view(label));
    return id.empty();
}

// Whether the byte that ends or starts a piece of text is part of a word:
// an ASCII letter or digit, or any byte of a character beyond ASCII.
bool is_word_byte(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

// Rich text: the runs' texts (links as their text) and emoji, in order. An
// emoji written as its name (a label or ":shortcut:") stands apart from a
// word or another name it touches, so that "hi" and ":wave:" are not heard
// as one word.
void append_runs(std::string& out, od::array runs) {
    std::size_t emoji_end = std::string::npos;  // where the last emoji name ended
    for (auto run_value : runs) {
        od::object run = run_value.get_object();
        for (auto field : run) {
            const od::raw_json_string key = field.key();
            if (key == "text") {
                const std::string_view text = field.value().get_string();
                if (emoji_end == out.size() && !text.empty() && is_word_byte(text.front())) {
                    out.push_back(' ');
                }
                out.append(text);
            } else if (key == "emoji") {
                const std::size_t start = out.size();
                const bool name = append_emoji(out, field.value().get_object());
                if (!name || out.size() == start) {
                    continue;
                }
                if (start > 0 && (emoji_end == start || is_word_byte(out[start - 1]))) {
                    out.insert(start, 1, ' ');
                }
                emoji_end = out.size();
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

std::int64_t read_timestamp(od::value value) {
    if (value.type() == od::json_type::string) {
        const std::string_view text = value.get_string();
        std::int64_t result = 0;
        const auto* end = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(text.data(), end, result);
        if (ec != std::errc() || ptr != end) {
            throw simdjson::simdjson_error(simdjson::NUMBER_ERROR);  // costs its item only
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

struct RawRenderer {
    std::string id;
    std::optional<std::int64_t> timestamp;
    std::optional<std::string> author;
    std::string channel_id;
    chat_client::AuthorRoles roles;
    std::string message, amount, sticker_label, header_primary, header_subtext;
    std::string text, subtext, event_text, detail_text;
    std::string icon_type;
};

// The name of an icon ({"iconType": "POLL"}); other fields skipped.
std::string read_icon_type(od::value value) {
    std::string type;
    for (auto field : value.get_object()) {
        if (field.key() == "iconType") {
            type = std::string_view(field.value().get_string());
        }
    }
    return type;
}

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
    for (auto field : renderer) {
        const od::raw_json_string key = field.key();
        if (key == "id") {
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
        } else if (key == "icon") {
            raw.icon_type = read_icon_type(field.value());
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

// Two sentences of the service as one: "Slow mode is on. Send a message every
// 60 seconds".
std::string sentences(const std::string& first, const std::string& second) {
    const std::string_view end = first;
    const bool closed = end.ends_with('.') || end.ends_with('!') || end.ends_with('?') ||
                        end.ends_with("\u3002") || end.ends_with("\uFF01") ||
                        end.ends_with("\uFF1F");
    return joined(first, closed ? " " : ". ", second);
}

// The lines of a text as one, " | " between them.
std::string lines_as_one(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        out = joined(out, " | ", common::trim(text.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

// The key the reader de-duplicates by: the id, or for an item without one
// its contents.
void set_identity(ParsedChatItem& parsed, std::string id, std::optional<std::int64_t> timestamp) {
    if (id.empty()) {
        parsed.key.append("\x01").append(std::to_string(timestamp.value_or(0)));
        parsed.key.append("\x01").append(parsed.message.author).append("\x01");
        parsed.key.append(parsed.message.text);
    } else {
        parsed.key = id;
        parsed.message.id = std::move(id);
    }
}

// An event of the chat, sent without a time: it shows when it arrived.
ParsedChatItem event_item(chat_client::ChatMessageKind kind, std::string id, std::string text) {
    ParsedChatItem parsed;
    parsed.message.kind = kind;
    parsed.message.text = std::move(text);
    set_identity(parsed, std::move(id), std::nullopt);
    return parsed;
}

// An event names who did it in its own words: it has no author to filter by.
void clear_author(chat_client::ChatMessage& message) {
    message.author.clear();
    message.author_channel_id.clear();
    message.author_roles = {};
}

// Fills `parsed`; false for a renderer that is no line (a notice other than
// a poll's result).
bool map_renderer(RendererKind kind, RawRenderer raw, ParsedChatItem& parsed) {
    using chat_client::ChatMessageKind;
    chat_client::ChatMessage& message = parsed.message;
    // A name as the chat shows it: names in gift items carry a trailing space.
    message.author = common::trim(raw.author.value_or(""));
    message.author_channel_id = std::move(raw.channel_id);
    message.author_roles = raw.roles;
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
                message.text = joined(joined(raw.header_primary, " | ", raw.header_subtext), " | ",
                                      raw.message);
            } else {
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
        case RendererKind::mode_change:
            // "@Host turned off subscribers-only mode" and what it means now.
            message.kind = ChatMessageKind::chat_mode;
            message.text = sentences(raw.text, raw.subtext);
            clear_author(message);
            break;
        case RendererKind::engagement:
            // The welcome and guideline notices (YOUTUBE_ROUND) come with every
            // start; a poll's result is its question and answers, a line each.
            if (raw.icon_type != "POLL") {
                return false;
            }
            message.kind = ChatMessageKind::poll_result;
            message.text = lines_as_one(raw.message);
            clear_author(message);
            break;
    }
    if (raw.timestamp) {
        message.sent_at = chat_client::ChatTimePoint(std::chrono::microseconds(*raw.timestamp));
    }
    // No id to de-duplicate by: the contents stand in for it.
    set_identity(parsed, std::move(raw.id), raw.timestamp);
    return true;
}

// The renderer of an item object ({"<renderer name>": {…}}) the reader knows.
std::optional<ParsedChatItem> read_item(od::value item) {
    std::optional<ParsedChatItem> parsed;
    for (auto renderer : item.get_object()) {
        if (const auto kind = renderer_kind(renderer.key())) {
            parsed.emplace();
            if (!map_renderer(*kind, read_renderer(renderer.value().get_object()), *parsed)) {
                parsed.reset();
            }
        }
    }
    return parsed;
}

// Whether `key` is a member name anywhere inside `value`.
bool holds_key(od::value value, std::string_view key) {
    bool found = false;
    if (value.type() == od::json_type::object) {
        for (auto field : value.get_object()) {
            found = found || field.key() == key || holds_key(field.value(), key);
        }
    } else if (value.type() == od::json_type::array) {
        for (auto entry : value.get_array()) {
            found = found || holds_key(entry.value(), key);
        }
    }
    return found;
}

// A banner above the chat: a pinned message, or viewers of another channel
// arriving (a raid). A raid leaving for another stream (its button leads to
// a video), a chat summary and any other banner are not read.
void read_banner(od::value banner, std::vector<ParsedChatItem>& items) {
    std::string action_id, header, body;
    std::optional<chat_client::ChatMessageKind> kind;
    for (auto field : banner.get_object()) {
        const od::raw_json_string key = field.key();
        if (key == "actionId") {
            action_id = std::string_view(field.value().get_string());
        } else if (key == "header") {
            for (auto inner : field.value().get_object()) {
                if (inner.key() == "liveChatBannerHeaderRenderer") {
                    for (auto header_field : inner.value().get_object()) {
                        if (header_field.key() == "text") {
                            header = read_text(header_field.value());
                        }
                    }
                }
            }
        } else if (key == "contents") {
            for (auto contents : field.value().get_object()) {
                const od::raw_json_string name = contents.key();
                if (name == "liveChatTextMessageRenderer") {
                    RawRenderer pinned = read_renderer(contents.value().get_object());
                    body = joined(common::trim(pinned.author.value_or("")), ": ", pinned.message);
                    kind = chat_client::ChatMessageKind::pinned_message;
                } else if (name == "liveChatBannerRedirectRenderer") {
                    bool leaves = false;
                    for (auto redirect : contents.value().get_object()) {
                        const od::raw_json_string redirect_key = redirect.key();
                        if (redirect_key == "bannerMessage") {
                            body = read_text(redirect.value());
                        } else if (redirect_key == "inlineActionButton") {
                            leaves = holds_key(redirect.value(), "watchEndpoint");
                        }
                    }
                    if (!leaves) {
                        kind = chat_client::ChatMessageKind::raid;
                    }
                }
            }
        }
    }
    if (!kind || body.empty()) {
        return;
    }
    // "Pinned by @host | @ann: the message"
    std::string text =
        *kind == chat_client::ChatMessageKind::pinned_message ? joined(header, " | ", body) : body;
    items.push_back(event_item(*kind, std::move(action_id), std::move(text)));
}

void read_add_banner(od::value command, std::vector<ParsedChatItem>& items) {
    for (auto field : command.get_object()) {
        if (field.key() == "bannerRenderer") {
            for (auto renderer : field.value().get_object()) {
                if (renderer.key() == "liveChatBannerRenderer") {
                    read_banner(renderer.value(), items);
                }
            }
        }
    }
}

// The first run of a rich text, or its simple text: the poll's asker, before
// its age and its votes.
std::string read_first_run(od::value value) {
    std::string first;
    for (auto field : value.get_object()) {
        const od::raw_json_string key = field.key();
        if (key == "simpleText") {
            first = std::string_view(field.value().get_string());
        } else if (key == "runs") {
            for (auto run : field.value().get_array()) {
                for (auto run_field : run.get_object()) {
                    if (run_field.key() == "text" && first.empty()) {
                        first = std::string_view(run_field.value().get_string());
                    }
                }
            }
        }
    }
    return common::trim(first);
}

struct Poll {
    std::string id, asker, question, choices;
};

void read_poll(od::value value, Poll& poll) {
    for (auto field : value.get_object()) {
        const od::raw_json_string key = field.key();
        if (key == "liveChatPollId") {
            poll.id = std::string_view(field.value().get_string());
        } else if (key == "choices") {
            for (auto choice : field.value().get_array()) {
                for (auto choice_field : choice.get_object()) {
                    if (choice_field.key() == "text") {
                        poll.choices = joined(poll.choices, " / ", read_text(choice_field.value()));
                    }
                }
            }
        } else if (key == "header") {
            for (auto header : field.value().get_object()) {
                if (header.key() != "pollHeaderRenderer") {
                    continue;
                }
                for (auto header_field : header.value().get_object()) {
                    const od::raw_json_string header_key = header_field.key();
                    if (header_key == "pollQuestion") {
                        poll.question = read_text(header_field.value());
                    } else if (header_key == "metadataText") {
                        poll.asker = read_first_run(header_field.value());
                    }
                }
            }
        }
    }
}

// A poll opened: "@host: Which map next? | Forest / Desert". Its updates
// (the votes) and its closing are not read; its result comes as a notice.
void read_action_panel(od::value action, std::vector<ParsedChatItem>& items) {
    Poll poll;
    std::string panel_id;
    bool is_poll = false;
    for (auto field : action.get_object()) {
        if (field.key() != "panelToShow") {
            continue;
        }
        for (auto panel : field.value().get_object()) {
            if (panel.key() != "liveChatActionPanelRenderer") {
                continue;
            }
            for (auto panel_field : panel.value().get_object()) {
                const od::raw_json_string key = panel_field.key();
                if (key == "id") {
                    panel_id = std::string_view(panel_field.value().get_string());
                } else if (key == "contents") {
                    for (auto contents : panel_field.value().get_object()) {
                        if (contents.key() == "pollRenderer") {
                            read_poll(contents.value(), poll);
                            is_poll = true;
                        }
                    }
                }
            }
        }
    }
    std::string text = joined(joined(poll.asker, ": ", poll.question), " | ", poll.choices);
    if (!is_poll || text.empty()) {
        return;
    }
    items.push_back(event_item(chat_client::ChatMessageKind::poll,
                               panel_id.empty() ? std::move(poll.id) : std::move(panel_id),
                               std::move(text)));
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

void read_action(od::value action, ChatResponse& response) {
    for (auto field : action.get_object()) {
        const od::raw_json_string key = field.key();
        if (key == "addChatItemAction") {
            read_add_chat_item(field.value(), response.items);
        } else if (key == "addBannerToLiveChatCommand") {
            read_add_banner(field.value(), response.items);
        } else if (key == "showLiveChatActionPanelAction") {
            read_action_panel(field.value(), response.items);
        } else if (key == "replaceChatItemAction") {
            read_replace_chat_item(field.value(), response.items);
        } else if (key == "removeChatItemAction" || key == "markChatItemAsDeletedAction") {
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

// A value of another type than its field has (a number for a text, a text
// for a list) or a number out of range: the fault of one action, not of the
// document, which the parser can read on past.
bool is_fault_of_one_value(simdjson::error_code code) noexcept {
    return code == simdjson::INCORRECT_TYPE || code == simdjson::NUMBER_ERROR ||
           code == simdjson::NUMBER_OUT_OF_RANGE;
}

// An action with such a fault is left out with whatever it had added, and the
// rest read: YouTube sends an item again with every answer while it is
// recent, so failing the answer would stop the chat for as long.
void read_actions(od::array actions, ChatResponse& response) {
    for (auto action : actions) {
        const std::size_t items = response.items.size();
        const std::size_t removals = response.removals.size();
        try {
            read_action(action.value(), response);
        } catch (const simdjson::simdjson_error& e) {
            if (!is_fault_of_one_value(e.error())) {
                throw;
            }
            response.items.resize(items);
            response.removals.resize(removals);
        }
    }
}

// The wait before the next poll: a number, or a number written as text; of any
// other form none, and the reader waits as it does without one.
std::optional<std::int64_t> read_timeout(od::value value) {
    if (value.type() == od::json_type::number) {
        std::int64_t number = 0;
        if (value.get_int64().get(number) == simdjson::SUCCESS) {
            return number;
        }
        return std::nullopt;
    }
    if (value.type() == od::json_type::string) {
        const std::string_view text = value.get_string();
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error == std::errc() && end == text.data() + text.size()) {
            return number;
        }
    }
    return std::nullopt;
}

void read_continuations(od::array continuations, ChatResponse& response) {
    for (auto entry : continuations) {
        for (auto field : entry.get_object()) {
            const od::raw_json_string key = field.key();
            const bool live = key == "invalidationContinuationData" ||
                              key == "timedContinuationData" || key == "reloadContinuationData";
            if (!live || response.continuation) {
                continue;
            }
            std::optional<std::string> token;
            for (auto data : field.value().get_object()) {
                const od::raw_json_string data_key = data.key();
                if (data_key == "continuation") {
                    token = std::string(std::string_view(data.value().get_string()));
                } else if (data_key == "timeoutMs") {
                    response.timeout_ms = read_timeout(data.value());
                }
            }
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

// The parser's own words end in a period; the line that quotes them adds its own.
ReaderError parse_failure(const simdjson::simdjson_error& e) {
    std::string_view what = e.what();
    while (what.ends_with('.')) {
        what.remove_suffix(1);
    }
    return ReaderError("Unexpected response from YouTube: " + std::string(what));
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
        if (json.capacity() - json.size() >= simdjson::SIMDJSON_PADDING) {
            return parse_padded(_impl->parser, simdjson::padded_string_view(
                                                   json.data(), json.size(), json.capacity()));
        }
        _impl->copy = simdjson::padded_string(json);
        return parse_padded(_impl->parser, _impl->copy);
    } catch (const simdjson::simdjson_error& e) {
        if (!is_repairable(e.error())) {
            throw parse_failure(e);
        }
    }
    // Rare: only a damaged response pays for the copy.
    const std::string repaired = repaired_json(json);
    try {
        return parse_padded(
            _impl->parser,
            simdjson::padded_string_view(repaired.data(), repaired.size(), repaired.capacity()));
    } catch (const simdjson::simdjson_error& e) {
        throw parse_failure(e);
    }
}

}  // namespace orlune::adapters::youtube
