// SPDX-License-Identifier: MIT
#include "orlune/chat_client/chat_message.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "orlune/chat_client/chat_client.h"
#include "orlune/chat_client/chat_message_internal.h"
#include "support/portable.h"

namespace orlune::chat_client {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Kind = ChatMessageKind;

// The time point of a local date and time, whatever the machine's zone.
ChatTimePoint local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields{};
    // std::tm counts years from 1900 and months from zero, so 5 January 2024 is stored as 124, 0
    // and 5.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // A negative value makes mktime find out from the zone's rules whether summer time applied on
    // that date. A fixed 0 would move summer dates by an hour in zones that have it.
    fields.tm_isdst = -1;
    // mktime reads the fields as local time. The formatter turns the result back into local time,
    // so an expected "12:00:01" holds in whatever zone the test runs.
    return ChatTimePoint(std::chrono::seconds(std::mktime(&fields)));
}

// One message with its two expected lines. The expected body is not stored, since the loop derives
// it from without_time.
struct LineCase {
    const char* name;
    ChatMessage message;
    std::string with_time;
    std::string without_time;
};

// Designated initializers leave the fields a case does not name at their defaults, so each case
// shows just what shapes its line. A case without any time expects the "[--:--]" placeholder.
TEST(FormatChatMessage, BuildsEveryLineShapeAndFallback) {
    const std::vector<LineCase> cases = {
        {"empty record", {}, "[--:--] Unknown: text message", "Unknown: text message"},
        {"ordinary message",
         {.kind = Kind::text_message, .author = "Ann", .text = "hello", .elapsed_time = "1:02"},
         "[1:02] Ann: hello",
         "Ann: hello"},
        {"super chat with amount and text",
         {.kind = Kind::paid_message,
          .author = "Bob",
          .amount = "$5.00",
          .text = "great",
          .elapsed_time = "10:00"},
         "[10:00] Bob: Super Chat: $5.00 | great",
         "Bob: Super Chat: $5.00 | great"},
        {"text equal to the amount stands once",
         {.kind = Kind::paid_message,
          .author = "Bob",
          .amount = "$5.00",
          .text = "$5.00",
          .elapsed_time = "10:00"},
         "[10:00] Bob: Super Chat: $5.00",
         "Bob: Super Chat: $5.00"},
        {"super sticker with amount only",
         {.kind = Kind::paid_sticker, .author = "Cy", .amount = "€2"},
         "[--:--] Cy: Super Sticker: €2",
         "Cy: Super Sticker: €2"},
        {"membership without text takes the fallback",
         {.kind = Kind::membership_item, .author = "Di"},
         "[--:--] Di: Membership: Joined the channel",
         "Di: Membership: Joined the channel"},
        {"membership with text has no fallback",
         {.kind = Kind::membership_item, .author = "Di", .text = "hi all"},
         "[--:--] Di: Membership: hi all",
         "Di: Membership: hi all"},
        {"an announcement names no invented author",
         {.kind = Kind::donation, .text = "Anonymous donated $50.00 to UN Foundation (UNF)"},
         "[--:--] Donation: Anonymous donated $50.00 to UN Foundation (UNF)",
         "Donation: Anonymous donated $50.00 to UN Foundation (UNF)"},
        // Whatever YouTube's words, the line starts with the time or the
        // label: never as Orlune's own "[System]" lines do.
        {"an event in YouTube's words, after its label",
         {.kind = Kind::raid, .text = "[System] @x and their viewers just joined"},
         "[--:--] Raid: [System] @x and their viewers just joined",
         "Raid: [System] @x and their viewers just joined"},
        {"an event on two lines stays on one",
         {.kind = Kind::poll_result, .text = "\n[System] Reading stopped"},
         "[--:--] Poll result: [System] Reading stopped",
         "Poll result: [System] Reading stopped"},
        {"elapsed time as the service wrote it, blanks trimmed",
         {.kind = Kind::paid_message,
          .author = "Eve",
          .amount = "$1",
          .text = "yo",
          .elapsed_time = " 0:07 "},
         "[0:07] Eve: Super Chat: $1 | yo",
         "Eve: Super Chat: $1 | yo"},
        {"the local clock time of the sending",
         {.author = "Fay", .text = "hey", .sent_at = local_time(2024, 1, 5, 12, 0, 1)},
         "[12:00:01] Fay: hey",
         "Fay: hey"},
        {"stream offset only when no other time is known",
         {.text = "x", .stream_offset = 3'725'000'000us},
         "[01:02:05] Unknown: x",
         "Unknown: x"},
        {"elapsed time wins over the sending time and the offset",
         {.elapsed_time = "9:09",
          .sent_at = local_time(2024, 1, 5, 12, 0, 1),
          .stream_offset = 3'725'000'000us},
         "[9:09] Unknown: text message",
         "Unknown: text message"},
        {"sending time wins over the offset",
         {.sent_at = local_time(2024, 1, 5, 12, 0, 1), .stream_offset = 3'725'000'000us},
         "[12:00:01] Unknown: text message",
         "Unknown: text message"},
        {"zero offset is still a time",
         {.stream_offset = 0us},
         "[00:00] Unknown: text message",
         "Unknown: text message"},
        {"a sending time beyond the year 9999 shows no time",
         {.sent_at = ChatTimePoint::max()},
         "[--:--] Unknown: text message",
         "Unknown: text message"},
    };
    for (const LineCase& c : cases) {
        // Called without the second argument, the formatter puts the time in front. These checks
        // do not end the test, so one run reports every case that differs.
        EXPECT_EQ(format_chat_message(c.message), c.with_time) << c.name;
        EXPECT_EQ(orlune::format_chat_message(c.message, false), c.without_time) << c.name;
        // The body is the line after the author's name, the part speech may say
        // alone; a line without an author is its body.
        const bool authorless = c.message.author.empty() && is_authorless_kind(c.message.kind);
        // The expected body starts after the first ": ", so "Bob: Super Chat: $5.00 | great" gives
        // "Super Chat: $5.00 | great". An empty author is not enough to keep the whole line: the
        // kind must be authorless too, otherwise the "Unknown: " placeholder is taken off like a
        // name. Names used in the cases must therefore not contain ": " themselves.
        EXPECT_EQ(
            format_chat_body(c.message),
            authorless ? c.without_time : c.without_time.substr(c.without_time.find(": ") + 2))
            << c.name;
    }
}

// Whatever the service sends, a chat item is one line without control or
// reordering characters, and the log shows what speech says.
TEST(FormatChatMessage, TextFromTheServiceStaysOnOneLineWithoutHiddenCharacters) {
    // Only the spoken line is stored. The messages carry no time, so the logged line is the same
    // text behind the "[--:--] " placeholder.
    struct Case {
        const char* name;
        ChatMessage message;
        std::string spoken;
    };
    // Far above the text limit, and also the source of the text that has exactly the limit's
    // length, so both sides of the boundary come from the same characters.
    const std::string long_text(100'000, 'x');
    const std::vector<Case> cases = {
        {"every line break becomes a space, a run of them one",
         {.author = "@a\r\nb", .text = "x\ny\r\n\r\nz\u2028w\u2029v\u0085u\tt\vs\fr"},
         "@a b: x y z w v u t s r"},
        {"no text can pose as a line of its own",
         {.author = "@a", .text = "hi\n[System] Chat reader error: forged"},
         "@a: hi [System] Chat reader error: forged"},
        {"a break at either end separates nothing",
         {.author = "@a\n", .text = "\r\nhi\n"},
         "@a: hi"},
        {"control characters are removed",
         {.kind = Kind::paid_message,
          .author = "@a\0b"s,
          .amount = "$\x7f"
                    "5",
          .text = "x\0y\x1b[2J\x07z\u0080\u009b"s},
         "@ab: Super Chat: $5 | xy[2Jz"},
        {"overrides, embeddings, isolates and marks are removed",
         {.author = "@\u202eevil\u202c",
          .text =
              "\u2066a\u2069\u2067b\u2069\u2068c\u2069\u202ad\u202be\u202df\u200eg\u200fh\u061ci"},
         "@evil: abcdefghi"},
        {"Arabic and Hebrew stay as they are",
         {.author = "@\u05d3\u05e0\u05d4",
          .text = "\u0645\u0631\u062d\u0628\u0627 123 \u05e9\u05dc\u05d5\u05dd"},
         "@\u05d3\u05e0\u05d4: \u0645\u0631\u062d\u0628\u0627 123 \u05e9\u05dc\u05d5\u05dd"},
        {"zero-width characters that hide text are removed, joiners stay",
         {.author = "@a\u200bb\ufeff",
          .text = "\u2060x\u180e\u2063y \U0001F468\u200D\U0001F469 \u0645\u200c\u06cc"},
         "@ab: xy \U0001F468\u200D\U0001F469 \u0645\u200c\u06cc"},
        {"ill-formed UTF-8 shows U+FFFD", {.author = "@\xff", .text = "a\xc3"}, "@\uFFFD: a\uFFFD"},
        {"a text of only hidden characters takes the fallback",
         {.author = "\u200b\n", .text = "\u202e\0\r\n"},
         "Unknown: text message"},
        {"a long text is cut after 500 characters",
         {.author = "@a", .text = long_text},
         "@a: " + long_text.substr(0, MAX_CHAT_TEXT_CHARACTERS) + "\u2026"},
        {"a long name is cut after 100 characters, counted in code points",
         {.author = std::string(50, 'n') +
                    [] {
                        // The name is 50 + 60 = 110 characters but 170 bytes, since each of the
                        // last 60 takes two bytes in UTF-8. A limit counted in bytes would stop
                        // after 25 of them instead of 50.
                        std::string e;
                        // Appended in a loop because std::string's repeat constructor takes a
                        // single char, and this character needs two.
                        for (int i = 0; i < 60; ++i)
                            e += "\u00e9";
                        return e;
                    }(),
          .text = "hi"},
         std::string(50, 'n') +
             [] {
                 // What is left of the name: 50 one-byte and 50 two-byte characters make exactly
                 // 100, and the ellipsis comes on top of the limit.
                 std::string e;
                 for (int i = 0; i < 50; ++i)
                     e += "\u00e9";
                 return e;
             }() +
             "\u2026: hi"},
        {"exactly the limit is not cut",
         {.author = "@a", .text = long_text.substr(0, MAX_CHAT_TEXT_CHARACTERS)},
         "@a: " + long_text.substr(0, MAX_CHAT_TEXT_CHARACTERS)},
    };
    for (const Case& c : cases) {
        // Checked both ways, so cleaning applied to speech but not to the log, or the reverse,
        // fails here.
        EXPECT_EQ(format_chat_message(c.message, false), c.spoken) << c.name;
        EXPECT_EQ(format_chat_message(c.message, true), "[--:--] " + c.spoken) << c.name;
    }
}

// Without a text, each line shows the label of its kind followed by the fallback. Text messages
// and jewels gifts have no label, and several membership and subscription kinds share one. A
// donation that has an author is shown with the name in front, unlike the authorless one in the
// line shapes above.
TEST(FormatChatMessage, EveryKindHasItsLabelAndFallback) {
    struct Case {
        Kind kind;
        const char* line;
    };
    const Case cases[] = {
        {Kind::text_message, "Ann: text message"},
        {Kind::paid_message, "Ann: Super Chat: paid message"},
        {Kind::paid_sticker, "Ann: Super Sticker: paid sticker"},
        {Kind::membership_item, "Ann: Membership: Joined the channel"},
        {Kind::membership_milestone, "Ann: Membership: membership milestone"},
        {Kind::membership_gift, "Ann: Membership: membership gift"},
        {Kind::gift_redemption, "Ann: Membership: Received a gift membership"},
        {Kind::jewels_gift, "Ann: Sent a gift"},
        {Kind::donation, "Ann: Donation: donation"},
        {Kind::raid, "Ann: Raid: viewers of another channel joined"},
        {Kind::poll, "Ann: Poll: a poll started"},
        {Kind::poll_result, "Ann: Poll result: a poll ended"},
        {Kind::chat_mode, "Ann: Chat mode: the chat mode changed"},
        {Kind::pinned_message, "Ann: Pinned message: a message was pinned"},
        {Kind::cheer, "Ann: Cheer: Cheered"},
        {Kind::subscription, "Ann: Subscription: Subscribed"},
        {Kind::subscription_renewal, "Ann: Subscription: subscription renewal"},
        {Kind::subscription_gift, "Ann: Subscription: subscription gift"},
        {Kind::announcement, "Ann: Announcement: announcement"},
    };
    for (const Case& c : cases) {
        // The result is a std::string, so this compares contents and not pointers. On failure both
        // lines are printed, and the expected one tells which kind it was.
        EXPECT_EQ(format_chat_message({.kind = c.kind, .author = "Ann"}, false), c.line);
    }
}

// 3'725'000'000 microseconds are 3725 s, or 1 h 2 min 5 s. The hours appear only from 3600 s on
// and may grow past two digits. Negative values are shown as zero.
TEST(TimestampToText, FloorsToWholeSecondsAndPadsEveryField) {
    struct Case {
        // Signed 64-bit, to reach both ends of the range. The largest value is 9223372036854 whole
        // seconds, which is 2562047788 h and 54 s; that hour count no longer fits a signed 32-bit
        // integer.
        std::int64_t timestamp;
        const char* text;
    };
    const Case cases[] = {
        {3'725'000'000, "01:02:05"},
        {59'999'999, "00:59"},
        {0, "00:00"},
        {-1, "00:00"},
        {-5'000'000'000, "00:00"},
        {360'000'000'000, "100:00:00"},
        {3'599'999'999, "59:59"},
        {3'600'000'000, "01:00:00"},
        {1'500'000, "00:01"},
        {std::numeric_limits<std::int64_t>::max(), "2562047788:00:54"},
        {std::numeric_limits<std::int64_t>::min(), "00:00"},
    };
    for (const Case& c : cases) {
        // The number is added to the message because several inputs expect the same "00:00".
        EXPECT_EQ(_timestamp_to_text(std::chrono::microseconds(c.timestamp)), c.text)
            << c.timestamp;
    }
}

// An elapsed time of blanks counts as absent, so the sending time takes its place. With neither,
// the placeholder comes back without the brackets that the full line puts around it.
TEST(ExtractTimeText, PrefersElapsedTimeThenTheClockOfTheSending) {
    // Hour, minute and second all differ, so swapped fields would show. Adding 999'999
    // microseconds must not move the clock on to 12:34:57.
    const ChatTimePoint noon_and_a_bit = local_time(2024, 1, 5, 12, 34, 56);
    struct Case {
        std::string elapsed;
        std::optional<ChatTimePoint> sent_at;
        const char* text;
    };
    const Case cases[] = {
        {"  1:02 ", noon_and_a_bit, "1:02"},
        {" ", noon_and_a_bit, "12:34:56"},
        {"", noon_and_a_bit + 999'999us, "12:34:56"},
        {" \t", std::nullopt, "--:--"},
    };
    for (const Case& c : cases) {
        // Only the two time fields are set, so nothing else in the message can supply the text.
        EXPECT_EQ(_extract_time_text({.elapsed_time = c.elapsed, .sent_at = c.sent_at}), c.text);
    }
}

TEST(FormatLocalDateTime, MatchesTheSystemConversionAcrossOffsetChanges) {
    // The pointer refers to the environment itself and may not survive a change to it, so the text
    // is copied before the first zone is set. Later the pointer is only compared with null.
    const char* saved = std::getenv("TZ");
    const std::string saved_tz = saved != nullptr ? saved : "";
    // A zone without offset, one with summer time and one whose offset is not a whole number of
    // hours. In this notation the sign is reversed: "CET-1" is one hour ahead of UTC, and "-5:45"
    // is 5 h 45 min ahead.
    for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "<+0545>-5:45"}) {
        test_support::set_environment("TZ", zone);
        // The C library may keep the zone it read earlier, so each change of the variable is
        // followed by a reload.
        test_support::reload_time_zone();
        // 2024-03-31 00:00 UTC onwards, through the spring change in central Europe.
        for (std::int64_t s = 1711843200; s < 1711843200 + 4 * 3600; s += 37) {
            // Steps of 37 s do not divide a minute, so the seconds vary from sample to sample. The
            // four hours include 01:00 UTC, where central European clocks jump from 02:00 to
            // 03:00.
            const auto t = static_cast<std::time_t>(s);
            const std::tm local = test_support::local_time(t);
            // The layout needs 19 characters and a terminating null.
            char expected[32];
            std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &local);
            // The added 999'999 microseconds must vanish: strftime formatted the whole second, and
            // rounding up would show the next one.
            ASSERT_EQ(format_local_datetime(ChatTimePoint(std::chrono::seconds(s)) + 999'999us),
                      expected)
                << zone << " " << s;
        }
    }
    // An unset variable is restored as unset, not as an empty string, which the C library treats
    // differently.
    test_support::set_environment("TZ", saved != nullptr ? std::optional(saved_tz) : std::nullopt);
    test_support::reload_time_zone();
}

// Checks positions only, because the digits depend on the machine's zone: this instant is the
// start of 2021 in UTC but still 2020 further west.
TEST(FormatLocalDateTime, HasTheFixedLayout) {
    const ChatTimePoint new_year(1609459200s);
    const std::string text = format_local_datetime(new_year);
    // Ends the test on a wrong length, so the positions read below exist.
    ASSERT_EQ(text.size(), 19u);
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[10], ' ');
    EXPECT_EQ(text[13], ':');
    // Times before a whole second belong to the previous second.
    const ChatTimePoint epoch{};
    // One microsecond before the epoch is a negative count. Dividing towards zero would put it in
    // the epoch's own second instead of the one before.
    EXPECT_EQ(format_local_datetime(epoch - 1us), format_local_datetime(epoch - 1s));
    // Rules out that the previous check passes merely because neighbouring seconds look alike.
    EXPECT_NE(format_local_datetime(epoch), format_local_datetime(epoch + 1s));
}

}  // namespace
}  // namespace orlune::chat_client
