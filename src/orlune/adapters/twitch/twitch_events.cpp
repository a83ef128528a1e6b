// SPDX-License-Identifier: MIT
#include "orlune/adapters/twitch/twitch_events.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>

namespace orlune::adapters::twitch {

namespace {

using chat_client::ChatMessageKind;

// A count from a tag: decimal digits only, at most nine of them, so that any
// arithmetic on it stays far from overflow; nothing otherwise.
std::optional<std::int64_t> small_count(std::string_view text) {
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a leading minus and stops at the first character that is no digit, so
    // "-5" and "12a" are both refused here.
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// Only a count of exactly one takes the singular: "1 Bit", but "0 Bits" and "5 Bits".
std::string counted(std::int64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// tmi-sent-ts: milliseconds since 1970; nothing when it is no plausible count.
std::optional<chat_client::ChatTimePoint> sent_time(std::string_view text) {
    if (text.empty() || text.size() > 15) {
        return std::nullopt;  // 15 digits of milliseconds reach past the year 30000
    }
    std::int64_t millis = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), millis);
    // The whole tag must be a number. A time that fails here leaves sent_at without a value, and
    // the message is still used.
    if (error != std::errc() || end != text.data() + text.size() || millis < 0) {
        return std::nullopt;
    }
    return chat_client::ChatTimePoint(std::chrono::milliseconds(millis));
}

// The roles of the badges tag ("broadcaster/1,subscriber/12"), with the mod
// tag as Twitch also sets it.
chat_client::AuthorRoles roles_of(const IrcLine& line) {
    chat_client::AuthorRoles roles;
    const std::string_view badges = line.tag_or_empty("badges");
    std::size_t pos = 0;
    while (pos < badges.size()) {
        const std::size_t end = std::min(badges.find(',', pos), badges.size());
        const std::string_view badge = badges.substr(pos, end - pos);
        // Only the name before the "/" decides: "subscriber/12" counts as "subscriber".
        const std::string_view name = badge.substr(0, badge.find('/'));
        // Each role is joined with what earlier badges gave, so a later badge never takes a role
        // away.
        roles.owner = roles.owner || name == "broadcaster";
        roles.moderator = roles.moderator || name == "moderator";
        // A founder is one of the channel's first subscribers, still subscribed.
        roles.member = roles.member || name == "subscriber" || name == "founder";
        roles.verified = roles.verified || name == "vip" || name == "partner";
        pos = end + 1;
    }
    roles.moderator = roles.moderator || line.tag_or_empty("mod") == "1";
    return roles;
}

// The author and the parts every chat item of a line shares.
chat_client::ChatMessage item_of(const IrcLine& line, std::string_view login) {
    // The kind and the text are left for the caller to set, as they depend on the command and the
    // notice.
    chat_client::ChatMessage message;
    message.id = std::string(line.tag_or_empty("id"));
    const std::string_view display = line.tag_or_empty("display-name");
    // The display name may be absent or empty; the login then stands in, taken by the caller from
    // where its kind of line carries it.
    message.author = std::string(!display.empty() ? display : login);
    message.author_channel_id = std::string(line.tag_or_empty("user-id"));
    message.author_roles = roles_of(line);
    message.sent_at = sent_time(line.tag_or_empty("tmi-sent-ts"));
    return message;
}

// A "/me" message arrives as CTCP ACTION: the text inside is what was said.
std::string chat_text(std::string_view text) {
    // The literal is in two pieces because a hex escape takes every hex digit after it: the "A" of
    // ACTION would otherwise become part of the "\x01" escape.
    constexpr std::string_view ACTION =
        "\x01"
        "ACTION ";
    if (text.starts_with(ACTION)) {
        text.remove_prefix(ACTION.size());
        // The closing \x01 is cut only when it is there, so an action without one keeps its whole
        // text.
        if (text.ends_with('\x01')) {
            text.remove_suffix(1);
        }
    }
    return std::string(text);
}

// Puts the bar only between two texts that are both there: "Subscribed" and "hello" give
// "Subscribed | hello", while an empty second text leaves the first as it is.
std::string joined(std::string first, std::string_view second) {
    if (!second.empty()) {
        if (!first.empty()) {
            first += " | ";
        }
        first += second;
    }
    return first;
}

TwitchEvent chat_item(chat_client::ChatMessage message) {
    TwitchEvent event;
    event.kind = TwitchEvent::Kind::chat_item;
    event.message = std::move(message);
    return event;
}

TwitchEvent private_message(const IrcLine& line) {
    chat_client::ChatMessage message = item_of(line, line.prefix_nick());
    // Parameter 0 is the channel and parameter 1 the text, which is empty when the line has none.
    message.text = chat_text(line.param(1));
    // A missing, unreadable or zero count leaves the item an ordinary message; bits=100 makes it a
    // cheer with the amount "100 Bits".
    if (const auto bits = small_count(line.tag_or_empty("bits")); bits && *bits > 0) {
        message.kind = ChatMessageKind::cheer;
        message.amount = counted(*bits, "Bit", "Bits");
    }
    return chat_item(std::move(message));
}

// Gives the end of a sentence with its leading space: " at Tier 2" for plan 2000, " with Prime"
// for Prime. An unknown plan gives nothing, so the sentence still reads whole.
std::string plan_phrase(const IrcLine& line, std::string_view at, std::string_view with) {
    const std::string plan = subscription_plan_name(line.tag_or_empty("msg-param-sub-plan"));
    if (plan.empty()) {
        return {};
    }
    return std::string(plan == "Prime" ? with : at) + plan;
}

// A tag that is present but empty counts as absent, so the other key is tried then too.
std::string_view first_of(const IrcLine& line, std::string_view key, std::string_view other) {
    const std::string_view value = line.tag_or_empty(key);
    return !value.empty() ? value : line.tag_or_empty(other);
}

// The msg-id tag chooses the kind of item, and the text is put together from the other tags. The
// sender's own words, when there are any, follow after a bar for a sub or resub and are the whole
// text of an announcement.
TwitchEvent user_notice(const IrcLine& line) {
    const std::string_view notice = line.tag_or_empty("msg-id");
    // The login comes from a tag here, not from the prefix as in private_message: the prefix of a
    // USERNOTICE names the server.
    chat_client::ChatMessage message = item_of(line, line.tag_or_empty("login"));
    const std::string_view own_words = line.param(1);
    TwitchEvent event;
    if (notice == "sub") {
        message.kind = ChatMessageKind::subscription;
        message.text = joined("Subscribed" + plan_phrase(line, " at ", " with "), own_words);
    } else if (notice == "resub") {
        message.kind = ChatMessageKind::subscription_renewal;
        std::string text = "Subscribed";
        const auto months =
            small_count(first_of(line, "msg-param-cumulative-months", "msg-param-months"));
        // Without a usable count the months are left out. With 3 months, plan 1000 and the words
        // "hi", the text is "Subscribed for 3 months at Tier 1 | hi".
        if (months && *months > 0) {
            text += " for " + counted(*months, "month", "months");
        }
        message.text = joined(text + plan_phrase(line, " at ", " with "), own_words);
    } else if (notice == "subgift" || notice == "anonsubgift") {
        message.kind = ChatMessageKind::subscription_gift;
        const std::string plan = subscription_plan_name(line.tag_or_empty("msg-param-sub-plan"));
        const std::string_view to =
            first_of(line, "msg-param-recipient-display-name", "msg-param-recipient-user-name");
        // An unknown plan drops out together with its space: "Gifted a Tier 1 subscription" or
        // "Gifted a subscription".
        message.text = "Gifted a " + (plan.empty() ? std::string() : plan + " ") + "subscription";
        if (!to.empty()) {
            message.text += " to " + std::string(to);
        }
        event.single_gift = true;
    } else if (notice == "submysterygift" || notice == "anonsubmysterygift") {
        message.kind = ChatMessageKind::subscription_gift;
        const std::string plan = subscription_plan_name(line.tag_or_empty("msg-param-sub-plan"));
        // A missing or unreadable count is taken as one gift.
        const auto count = small_count(line.tag_or_empty("msg-param-mass-gift-count")).value_or(1);
        const std::string what = (plan.empty() ? std::string() : plan + " ") +
                                 (count == 1 ? "subscription" : "subscriptions");
        message.text = "Gifted " + std::to_string(count) + " " + what + " to the community";
        // The cast loses nothing: small_count lets at most nine digits through, and 999,999,999
        // fits a 32-bit int.
        event.community_gifts = static_cast<int>(count);
    } else if (notice == "raid") {
        message.kind = ChatMessageKind::raid;
        std::string_view raider = first_of(line, "msg-param-displayName", "msg-param-login");
        if (raider.empty()) {
            // raider may now be a view into message.author, so the text has to be built before the
            // author is cleared below.
            raider = message.author;
        }
        message.text = std::string(raider) + " is raiding";
        // The viewers are named only when the count can be read; a count of zero is still said, as
        // "0 viewers".
        if (const auto viewers = small_count(line.tag_or_empty("msg-param-viewerCount"))) {
            message.text += " with " + counted(*viewers, "viewer", "viewers");
        }
        // A raid is an event of the chat: its text names the raider, and its
        // line names no author, as YouTube's raids do.
        message.author.clear();
        message.author_channel_id.clear();
        message.author_roles = {};
    } else if (notice == "announcement") {
        message.kind = ChatMessageKind::announcement;
        message.text = std::string(own_words);
    } else {
        // The default event has the kind ignored, so the message begun above is dropped.
        return {};  // milestones, upgrades and the rest the reader does not read
    }
    event.kind = TwitchEvent::Kind::chat_item;
    event.message = std::move(message);
    return event;
}

TwitchEvent removal(chat_client::ChatRemoval taken) {
    TwitchEvent event;
    event.kind = TwitchEvent::Kind::removal;
    event.removal = std::move(taken);
    return event;
}

}  // namespace

std::string subscription_plan_name(std::string_view plan) {
    if (plan == "1000") {
        return "Tier 1";
    }
    if (plan == "2000") {
        return "Tier 2";
    }
    if (plan == "3000") {
        return "Tier 3";
    }
    if (plan == "Prime") {
        return "Prime";
    }
    return {};
}

// Sorts a line by its command. The event starts as ignored, and every branch that finds nothing to
// act on returns it unchanged, so unknown commands need no case of their own.
TwitchEvent interpret_twitch_line(const IrcLine& line, std::string_view own_nick) {
    const std::string_view command = line.command;
    TwitchEvent event;
    if (command == "PRIVMSG") {
        return private_message(line);
    }
    if (command == "USERNOTICE") {
        return user_notice(line);
    }
    if (command == "CLEARMSG") {
        const std::string_view target = line.tag_or_empty("target-msg-id");
        // Without an id there is no item to name, and the line is ignored.
        return target.empty() ? event : removal({.item_id = std::string(target)});
    }
    if (command == "CLEARCHAT") {
        const std::string_view user = line.tag_or_empty("target-user-id");
        // The order of these tests matters: a user id means one author's items, a second parameter
        // without an id means a ban that cannot be matched, and only a line with neither clears
        // the whole chat.
        if (!user.empty()) {
            return removal({.author_channel_id = std::string(user)});
        }
        if (line.params.size() >= 2) {
            return event;  // a ban of someone whose id the line does not give
        }
        event.kind = TwitchEvent::Kind::chat_cleared;
    } else if (command == "PING") {
        event.kind = TwitchEvent::Kind::ping;
        event.text = std::string(line.param(0));
    } else if (command == "PONG") {
        event.kind = TwitchEvent::Kind::pong;
    } else if (command == "RECONNECT") {
        event.kind = TwitchEvent::Kind::reconnect;
    } else if (command == "JOIN" && line.prefix_nick() == own_nick) {
        // Joins of other users fail the test above and stay ignored. The nicks are compared
        // exactly, so own_nick must have the same case as the server's prefix.
        event.kind = TwitchEvent::Kind::joined;
        event.text = std::string(line.param(0));
    } else if (command == "NOTICE") {
        const std::string_view id = line.tag_or_empty("msg-id");
        // Refusals of the channel itself, and of a login (addressed to "*").
        if (id == "msg_channel_suspended" || id == "msg_banned" || line.param(0) == "*") {
            // Any other NOTICE stays ignored, so a passing message of the server does not count as
            // a refusal.
            event.kind = TwitchEvent::Kind::refused;
            event.text = std::string(line.param(1));
        }
    }
    return event;
}

}  // namespace orlune::adapters::twitch
