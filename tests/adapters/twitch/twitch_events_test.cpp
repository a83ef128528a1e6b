// SPDX-License-Identifier: MIT
#include "orlune/adapters/twitch/twitch_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orlune/chat_client/chat_message.h"

namespace orlune::adapters::twitch {
namespace {

using Kind = TwitchEvent::Kind;
using chat_client::ChatMessageKind;

// Checks how parsed Twitch lines become events: chat items, removals, keep-alives, refusals, or
// nothing of interest. Each case goes through event_of, which parses the text and interprets it
// under one fixed nick, so the parser and the interpreter are exercised together. Chat items are
// compared as the finished log line, which covers the wording along with the fields. These shared
// tags describe one author and end in a semicolon, so that a case can append its own tags
// directly.
const std::string USER_TAGS =
    "badge-info=;color=#1E90FF;display-name=Ann;emotes=;id=m-1;mod=0;room-id=99;"
    "tmi-sent-ts=1700000000123;user-id=4242;";

// The nick passed here decides which JOIN counts as the reader's own. A line that does not parse
// records a failure and yields a default event, so the empty result is not dereferenced.
TwitchEvent event_of(const std::string& text) {
    const auto line = parse_irc_line(text);
    EXPECT_TRUE(line) << text;
    return line ? interpret_twitch_line(*line, "justinfan123") : TwitchEvent{};
}

// Each chat line as Twitch writes it and the line the log shows for it
// (without the time).
TEST(InterpretTwitchLine, ChatItemsBecomeTheLinesTheLogShows) {
    struct Case {
        std::string text;
        ChatMessageKind kind;
        std::string line;
    };
    const std::string notice = "@" + USER_TAGS + "login=ann;";
    // The checks after the loop pick cases 0, 8 and 9 by position, so new cases belong at the end.
    // The literal with ACTION is split because a hex escape takes in every hex digit that follows,
    // and "A" and "C" would become part of \x01. In the last case \s stays as typed, since
    // unescaping applies to tag values and not to message text, while U+2028 becomes a space, so
    // the text cannot start a new line that looks like a system message.
    const std::vector<Case> cases = {
        {"@" + USER_TAGS + "badges= :ann!ann@ann.tmi.twitch.tv PRIVMSG #chan :hi Kappa there",
         ChatMessageKind::text_message, "Ann: hi Kappa there"},
        {"@badges=;id=m-2;user-id=5 :bob!bob@bob.tmi.twitch.tv PRIVMSG #chan :\x01"
         "ACTION waves\x01",
         ChatMessageKind::text_message, "bob: waves"},
        {"@" + USER_TAGS +
             "bits=500 :ann!ann@ann.tmi.twitch.tv PRIVMSG #chan :Cheer500 great stream",
         ChatMessageKind::cheer, "Ann: Cheer: 500 Bits | Cheer500 great stream"},
        {"@" + USER_TAGS + "bits=1 :ann!a@a PRIVMSG #chan :Cheer1", ChatMessageKind::cheer,
         "Ann: Cheer: 1 Bit | Cheer1"},
        {notice + "msg-id=sub;msg-param-sub-plan=Prime :tmi.twitch.tv USERNOTICE #chan",
         ChatMessageKind::subscription, "Ann: Subscription: Subscribed with Prime"},
        {notice + "msg-id=sub;msg-param-sub-plan=1000 :tmi.twitch.tv USERNOTICE #chan",
         ChatMessageKind::subscription, "Ann: Subscription: Subscribed at Tier 1"},
        {notice + "msg-id=resub;msg-param-cumulative-months=12;msg-param-sub-plan=2000;"
                  "msg-param-streak-months=3 :tmi.twitch.tv USERNOTICE #chan :a year already",
         ChatMessageKind::subscription_renewal,
         "Ann: Subscription: Subscribed for 12 months at Tier 2 | a year already"},
        {notice + "msg-id=resub;msg-param-cumulative-months=1;msg-param-sub-plan=x "
                  ":tmi.twitch.tv USERNOTICE #chan",
         ChatMessageKind::subscription_renewal, "Ann: Subscription: Subscribed for 1 month"},
        {notice + "msg-id=subgift;msg-param-recipient-display-name=Cy;msg-param-sub-plan=3000 "
                  ":tmi.twitch.tv USERNOTICE #chan",
         ChatMessageKind::subscription_gift,
         "Ann: Subscription: Gifted a Tier 3 subscription to Cy"},
        {notice + "msg-id=submysterygift;msg-param-mass-gift-count=5;msg-param-sub-plan=1000 "
                  ":tmi.twitch.tv USERNOTICE #chan",
         ChatMessageKind::subscription_gift,
         "Ann: Subscription: Gifted 5 Tier 1 subscriptions to the community"},
        {notice + "msg-id=raid;msg-param-displayName=Ann;msg-param-login=ann;"
                  "msg-param-viewerCount=37 :tmi.twitch.tv USERNOTICE #chan",
         ChatMessageKind::raid, "Raid: Ann is raiding with 37 viewers"},
        {notice + "msg-id=announcement;msg-param-color=PRIMARY :tmi.twitch.tv USERNOTICE #chan "
                  ":Stream starts at 8",
         ChatMessageKind::announcement, "Ann: Announcement: Stream starts at 8"},
        {"@badges=;id=m-3;tmi-sent-ts=1 :c!c@c PRIVMSG #chan :line\\sbreak\u2028[System] fake",
         ChatMessageKind::text_message, "c: line\\sbreak [System] fake"},
    };
    for (const Case& c : cases) {
        const TwitchEvent event = event_of(c.text);
        // Asserted, because the message fields checked next have meaning only for a chat item.
        ASSERT_EQ(event.kind, Kind::chat_item) << c.text;
        EXPECT_EQ(event.message.kind, c.kind) << c.text;
        EXPECT_EQ(chat_client::format_chat_message(event.message, false), c.line) << c.text;
    }
    const TwitchEvent first = event_of(cases[0].text);
    EXPECT_EQ(first.message.id, "m-1");
    EXPECT_EQ(first.message.author_channel_id, "4242");
    // The tag counts milliseconds since the epoch, and the time point must keep them without
    // rounding to seconds.
    EXPECT_EQ(first.message.sent_at,
              chat_client::ChatTimePoint(std::chrono::milliseconds(1700000000123)));
    // A gift to the community carries its number of gifts, and a gift to one person is flagged as
    // single. With both, a reader can recognise the single gifts that belong to an announced
    // group.
    EXPECT_EQ(event_of(cases[9].text).community_gifts, 5);
    EXPECT_TRUE(event_of(cases[8].text).single_gift);
}

TEST(InterpretTwitchLine, BadgesGiveTheRolesTheFiltersUse) {
    struct Case {
        std::string badges;
        chat_client::AuthorRoles roles;
    };
    // The name before the slash decides and the number does not: subscriber/0 and subscriber/3012
    // both give member. Founder also gives member, vip and partner both give verified, and badges
    // such as premium add no role.
    const std::vector<Case> cases = {
        {"", {}},
        {"broadcaster/1,subscriber/0", {.owner = true, .member = true}},
        {"moderator/1", {.moderator = true}},
        {"vip/1", {.verified = true}},
        {"partner/1,founder/0", {.member = true, .verified = true}},
        {"glhf-pledge/1,premium/1,subscriber/3012", {.member = true}},
    };
    for (const Case& c : cases) {
        const TwitchEvent event =
            event_of("@badges=" + c.badges + ";id=x :a!a@a PRIVMSG #chan :hi");
        EXPECT_EQ(event.message.author_roles, c.roles) << c.badges;
    }
    // The mod tag is enough by itself, even when the badge list is empty.
    EXPECT_TRUE(
        event_of("@badges=;mod=1;id=x :a!a@a PRIVMSG #chan :hi").message.author_roles.moderator);
}

TEST(InterpretTwitchLine, RemovalsKeepAlivesAndRefusals) {
    // A removal names either one message or one author. CLEARMSG fills item_id from target-msg-id.
    const TwitchEvent deleted = event_of(
        "@login=ann;room-id=;target-msg-id=m-1;tmi-sent-ts=1 :tmi.twitch.tv CLEARMSG #chan :hi");
    ASSERT_EQ(deleted.kind, Kind::removal);
    EXPECT_EQ(deleted.removal.item_id, "m-1");
    const TwitchEvent banned = event_of(
        "@ban-duration=600;room-id=99;target-user-id=4242;tmi-sent-ts=1 :tmi.twitch.tv CLEARCHAT "
        "#chan :ann");
    ASSERT_EQ(banned.kind, Kind::removal);
    EXPECT_EQ(banned.removal.author_channel_id, "4242");
    // An empty item_id tells the receiver to go by the author, so it must not be filled for a ban
    // or a timeout.
    EXPECT_TRUE(banned.removal.item_id.empty());
    // Without a target user, CLEARCHAT concerns the whole chat and is an event kind of its own.
    EXPECT_EQ(event_of("@room-id=99 :tmi.twitch.tv CLEARCHAT #chan").kind, Kind::chat_cleared);
    // An empty target would name no message at all, so the line is ignored instead of becoming a
    // removal with nothing in it.
    EXPECT_EQ(event_of("@target-msg-id= :tmi.twitch.tv CLEARMSG #chan :x").kind, Kind::ignored);

    const TwitchEvent ping = event_of("PING :tmi.twitch.tv");
    EXPECT_EQ(ping.kind, Kind::ping);
    // The text is kept because the PONG has to send it back.
    EXPECT_EQ(ping.text, "tmi.twitch.tv");
    EXPECT_EQ(event_of(":tmi.twitch.tv RECONNECT").kind, Kind::reconnect);
    // A JOIN confirms entry only when its nick is the reader's own; the same command from another
    // user, just below, is ignored.
    EXPECT_EQ(event_of(":justinfan123!justinfan123@justinfan123.tmi.twitch.tv JOIN #chan").kind,
              Kind::joined);
    EXPECT_EQ(event_of(":other!other@other.tmi.twitch.tv JOIN #chan").kind, Kind::ignored);
    const TwitchEvent gone = event_of(
        "@msg-id=msg_channel_suspended :tmi.twitch.tv NOTICE #nobody :This channel does not "
        "exist or has been suspended.");
    EXPECT_EQ(gone.kind, Kind::refused);
    EXPECT_EQ(gone.text, "This channel does not exist or has been suspended.");
    // A failed login arrives without a msg-id and is still a refusal, whereas a notice about a
    // chat mode, as in the next check, is not.
    EXPECT_EQ(event_of(":tmi.twitch.tv NOTICE * :Login unsuccessful").kind, Kind::refused);
    EXPECT_EQ(event_of("@msg-id=emote_only_on :tmi.twitch.tv NOTICE #chan :x").kind, Kind::ignored);
    // The last of these has an id and a bits tag like a chat message, but its command is WHISPER,
    // so the tags alone must not make it a chat item.
    for (const std::string& ignored :
         {std::string(":tmi.twitch.tv 001 justinfan123 :Welcome, GLHF!"),
          std::string("@emote-only=0;room-id=99 :tmi.twitch.tv ROOMSTATE #chan"),
          std::string("@msg-id=bitsbadgetier;login=a :tmi.twitch.tv USERNOTICE #chan"),
          std::string("@bits=abc;id=q :a!a@a WHISPER justinfan123 :psst")}) {
        EXPECT_EQ(event_of(ignored).kind, Kind::ignored) << ignored;
    }
}

TEST(InterpretTwitchLine, NumbersOutOfRangeAreLeftOut) {
    // The bits value has eleven digits, beyond a 32-bit integer, and the 21-digit time is beyond a
    // 64-bit one. Both are treated as absent: the message stays plain text and has no time, but it
    // is not lost.
    const TwitchEvent huge =
        event_of("@bits=99999999999;tmi-sent-ts=999999999999999999999;id=h :a!a@a PRIVMSG #c :x");
    EXPECT_EQ(huge.message.kind, ChatMessageKind::text_message);
    EXPECT_FALSE(huge.message.sent_at);
    // A negative amount is no cheer either.
    EXPECT_EQ(event_of("@bits=-5;id=h :a!a@a PRIVMSG #c :x").message.kind,
              ChatMessageKind::text_message);
    const TwitchEvent raid = event_of(
        "@msg-id=raid;login=a;display-name=A;msg-param-viewerCount=lots :tmi.twitch.tv USERNOTICE "
        "#c");
    // A viewer count that is no number drops the "with ... viewers" part and keeps the raid.
    EXPECT_EQ(raid.message.text, "A is raiding");
}

}  // namespace
}  // namespace orlune::adapters::twitch
