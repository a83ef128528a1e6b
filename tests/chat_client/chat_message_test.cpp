#include "orlune/chat_client/chat_message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "orlune/chat_client/chat_client.h"

namespace orlune::chat_client {
namespace {

ChatMapping author(ChatScalar name) {
    return ChatMapping{{"name", std::move(name)}};
}

struct LineCase {
    const char* name;
    ChatMessage message;
    std::string with_time;
    std::string without_time;
};

TEST(FormatChatMessage, BuildsEveryLineShapeAndFallback) {
    const std::vector<LineCase> cases = {
        {"empty record", {}, "[--:--] Unknown: text message", "Unknown: text message"},
        {"ordinary message",
         {{"author", author("Ann")},
          {"message_type", "text_message"},
          {"time_text", "1:02"},
          {"message", "hello"}},
         "[1:02] Ann: hello",
         "Ann: hello"},
        {"super chat with amount and text",
         {{"author", author("Bob")},
          {"message_type", "paid_message"},
          {"time_text", "10:00"},
          {"purchase_amount", "$5.00"},
          {"message", "great"}},
         "[10:00] Bob: Super Chat: $5.00 | great",
         "Bob: Super Chat: $5.00 | great"},
        {"text equal to the amount stands once",
         {{"author", author("Bob")},
          {"message_type", "paid_message"},
          {"time_text", "10:00"},
          {"purchase_amount", "$5.00"},
          {"message", "$5.00"}},
         "[10:00] Bob: Super Chat: $5.00",
         "Bob: Super Chat: $5.00"},
        {"super sticker with amount only",
         {{"author", author("Cy")},
          {"message_type", "paid_sticker"},
          {"purchase_amount", "€2"},
          {"message", ""}},
         "[--:--] Cy: Super Sticker: €2",
         "Cy: Super Sticker: €2"},
        {"membership without text takes the fallback",
         {{"author", author("Di")}, {"message_type", "membership_item"}},
         "[--:--] Di: Membership: Joined the channel",
         "Di: Membership: Joined the channel"},
        {"membership with text has no fallback",
         {{"author", author("Di")}, {"message_type", "membership_item"}, {"message", "hi all"}},
         "[--:--] Di: Membership: hi all",
         "Di: Membership: hi all"},
        {"unknown type spelled out without label",
         {{"message_type", "poll_result"}},
         "[--:--] Unknown: poll result",
         "Unknown: poll result"},
        {"alternative keys: author_name, type, elapsed_time, money, header_message",
         {{"author_name", "Eve"},
          {"type", "paid_message"},
          {"elapsed_time", "0:07"},
          {"money", "$1"},
          {"header_message", "yo"}},
         "[0:07] Eve: Super Chat: $1 | yo",
         "Eve: Super Chat: $1 | yo"},
        {"absent values fall through: empty author, empty texts, zero, null",
         {{"author", ChatMapping{}},
          {"author_name", "Fay"},
          {"message_type", ""},
          {"type", std::monostate{}},
          {"time_text", ""},
          {"elapsed_time", std::int64_t{0}},
          {"datetime", "12:00:01"},
          {"purchase_amount", 0.0},
          {"message", std::monostate{}},
          {"header_message", "hey"}},
         "[12:00:01] Fay: hey",
         "Fay: hey"},
        {"author mapping without a present name falls back",
         {{"author", author("")}, {"author_name", "Gus"}},
         "[--:--] Gus: text message",
         "Gus: text message"},
        {"numbers turned into their text",
         {{"author", author(std::int64_t{42})},
          {"time_text", 1.5},
          {"purchase_amount", 5.0},
          {"message", std::int64_t{-7}}},
         "[1.5] 42: 5.0 | -7",
         "42: 5.0 | -7"},
        {"timestamp only when no time text is present",
         {{"timestamp", std::int64_t{3'725'000'000}}, {"message", "x"}},
         "[01:02:05] Unknown: x",
         "Unknown: x"},
        {"time text wins over timestamp",
         {{"datetime", "9:09"}, {"timestamp", std::int64_t{3'725'000'000}}},
         "[9:09] Unknown: text message",
         "Unknown: text message"},
        {"zero timestamp is still a number",
         {{"timestamp", std::int64_t{0}}},
         "[00:00] Unknown: text message",
         "Unknown: text message"},
        {"timestamp that is not a number",
         {{"timestamp", "3725000000"}},
         "[--:--] Unknown: text message",
         "Unknown: text message"},
        {"line breaks only from the values",
         {{"author", author("A\nB")}, {"message", "x\ny"}},
         "[--:--] A\nB: x\ny",
         "A\nB: x\ny"},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(format_chat_message(c.message), c.with_time) << c.name;
        EXPECT_EQ(orlune::format_chat_message(c.message, false), c.without_time) << c.name;
    }
}

TEST(PresenceRule, TellsAbsentValuesFromPresentOnes) {
    struct Case {
        ChatValue value;
        bool present;
    };
    const Case cases[] = {
        {std::monostate{}, false},
        {std::string(), false},
        {std::string(" "), true},
        {std::int64_t{0}, false},
        {std::int64_t{-1}, true},
        {0.0, false},
        {-0.0, false},
        {0.001, true},
        {std::numeric_limits<double>::quiet_NaN(), true},
        {ChatMapping{}, false},
        {ChatMapping{{"name", std::monostate{}}}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_present(c.value), c.present) << value_to_text(c.value);
    }
}

TEST(ValueToText, WritesNumbersInTheirShortestForm) {
    struct Case {
        ChatValue value;
        const char* text;
    };
    const Case cases[] = {
        {std::int64_t{-12}, "-12"},
        {5.0, "5.0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {123456.789, "123456.789"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e300, "1.5e+300"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::monostate{}, ""},
        {ChatMapping{{"a", std::int64_t{1}}, {"name", "Ann"}}, "{a: 1, name: Ann}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(value_to_text(c.value), c.text);
    }
}

TEST(TimestampToText, FloorsToWholeSecondsAndPadsEveryField) {
    struct Case {
        double timestamp;
        const char* text;
    };
    const Case cases[] = {
        {3'725'000'000, "01:02:05"},
        {59'999'999, "00:59"},
        {0, "00:00"},
        {-1, "00:00"},
        {-5'000'000'000, "00:00"},
        {360'000'000'000, "100:00:00"},
        {3'599'999'999.9, "59:59"},
        {3'600'000'000, "01:00:00"},
        {1'500'000.7, "00:01"},
        {std::numeric_limits<double>::quiet_NaN(), "--:--"},
        {std::numeric_limits<double>::infinity(), "--:--"},
        {1e300, "--:--"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_timestamp_to_text(c.timestamp), c.text) << c.timestamp;
        if (std::isfinite(c.timestamp) && std::abs(c.timestamp) < 1e15 &&
            c.timestamp == std::floor(c.timestamp)) {
            EXPECT_EQ(_timestamp_to_text(static_cast<std::int64_t>(c.timestamp)), c.text)
                << c.timestamp;
        }
    }
    EXPECT_EQ(_timestamp_to_text(std::numeric_limits<std::int64_t>::max()), "2562047788:00:54");
    EXPECT_EQ(_timestamp_to_text(std::numeric_limits<std::int64_t>::min()), "00:00");
}

TEST(NormalizeMessageType, MapsReaderNamesAndSpellsOutOthers) {
    struct Case {
        std::optional<std::string> raw;
        const char* normalized;
    };
    const Case cases[] = {
        {"superChat", "paid_message"},     {"superSticker", "paid_sticker"},
        {"newSponsor", "membership_item"}, {"textMessage", "text_message"},
        {"SuperChat", "super_chat"},       {"membershipItem", "membership_item"},
        {"sponsor-gift", "sponsor_gift"},  {"pollResultX", "poll_result_x"},
        {std::nullopt, "text_message"},    {"", "text_message"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_normalize_message_type(c.raw), c.normalized) << c.raw.value_or("(missing)");
    }
    ChatMessage membership{{"message_type", _normalize_message_type("membershipItem")}};
    EXPECT_EQ(format_chat_message(membership, false), "Unknown: Membership: Joined the channel");
}

TEST(ExtractTimeText, PrefersElapsedTimeThenTheClockOfTheDate) {
    struct Case {
        std::optional<std::string> elapsed;
        std::optional<std::string> datetime;
        const char* text;
    };
    const Case cases[] = {
        {"  1:02 ", "2024-01-05 12:34:56", "1:02"},
        {" ", "2024-01-05 12:34:56", "12:34:56"},
        {std::nullopt, " 2024-01-05  12:34:56 ", "12:34:56"},
        {std::nullopt, "12:34", "12:34"},
        {" ", "\t", "--:--"},
        {std::nullopt, std::nullopt, "--:--"},
    };
    for (const Case& c : cases) {
        ChatItem item;
        item.elapsedTime = c.elapsed;
        item.datetime = c.datetime;
        EXPECT_EQ(_extract_time_text(item), c.text);
    }
}

TEST(MessageFromChatItem, FillsExactlyTheFiveKeys) {
    ChatItem full;
    full.author = ChatAuthor{"Ann"};
    full.message = "thanks!";
    full.type = "superChat";
    full.amountString = "$2.00";
    full.datetime = "2024-01-05 12:34:56";
    const ChatMessage expected{
        {"author", author("Ann")},    {"message", "thanks!"},    {"message_type", "paid_message"},
        {"purchase_amount", "$2.00"}, {"time_text", "12:34:56"},
    };
    EXPECT_EQ(_message_from_chat_item(full), expected);
    EXPECT_EQ(format_chat_message(_message_from_chat_item(full)),
              "[12:34:56] Ann: Super Chat: $2.00 | thanks!");

    for (const std::optional<ChatAuthor>& missing :
         {std::optional<ChatAuthor>{}, std::optional<ChatAuthor>{ChatAuthor{}},
          std::optional<ChatAuthor>{ChatAuthor{""}}}) {
        ChatItem bare;
        bare.author = missing;
        const ChatMessage empty_item{
            {"author", author("Unknown")}, {"message", ""},        {"message_type", "text_message"},
            {"purchase_amount", ""},       {"time_text", "--:--"},
        };
        EXPECT_EQ(_message_from_chat_item(bare), empty_item);
    }
}

}  // namespace
}  // namespace orlune::chat_client
