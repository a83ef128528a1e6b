// SPDX-License-Identifier: MIT
#include "orlune/adapters/youtube/chat_delivery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/youtube/test_files.h"

namespace orlune::adapters::youtube {
namespace {

using namespace std::chrono_literals;
using chat_client::ChatRemoval;
using chat_client::ChatTimePoint;
using orlune::testing::chat_envelope;
using orlune::testing::own_fixture;
using orlune::testing::read_text_file;
using orlune::testing::recorded_fixtures;

const ChatTimePoint RECEIVED_AT(1'800'000'000s);

// What a viewer reads of one response: its lines (without time) and removals.
struct Seen {
    std::vector<std::string> lines;
    std::vector<std::string> removals;  // "item <id>" or "author <channel id>"
};

class Chat {
public:
    explicit Chat(ChatTimePoint cutoff = ChatTimePoint::min(), std::size_t memory = 100)
        : _delivery(memory, cutoff) {}

    Seen poll(const std::string& response_json) {
        const chat_client::ChatBatch batch =
            _delivery.take(_parser.parse(response_json), RECEIVED_AT);
        Seen seen;
        for (const auto& message : batch.messages) {
            seen.lines.push_back(chat_client::format_chat_message(message, false));
            EXPECT_TRUE(message.sent_at.has_value()) << seen.lines.back();
        }
        for (const ChatRemoval& removal : batch.removals) {
            seen.removals.push_back(removal.item_id.empty() ? "author " + removal.author_channel_id
                                                            : "item " + removal.item_id);
            EXPECT_TRUE(removal.item_id.empty() != removal.author_channel_id.empty());
        }
        return seen;
    }
    Seen poll_fixture(const std::string& name) {
        return poll(chat_envelope(read_text_file(own_fixture(name))));
    }

private:
    ChatResponseParser _parser;
    ChatDelivery _delivery;
};

TEST(ChatDelivery, EveryItemAViewerSeesBecomesALine) {
    Chat chat;
    const Seen seen = chat.poll_fixture("chat_items.json");
    EXPECT_EQ(seen.lines, orlune::testing::FAKE_CHAT_LINES);
    EXPECT_EQ(seen.removals, std::vector<std::string>{"item text-1"});
}

TEST(ChatDelivery, HeldMessagesAreShownOnceWithTheirFinalTextInThePlaceOfTheirPlaceholder) {
    Chat chat;
    // Approved within the same response: in the placeholder's place. A
    // replacement of a line already shown is not shown again.
    EXPECT_EQ(chat.poll_fixture("held_messages_1.json").lines,
              (std::vector<std::string>{"@ann: before", "@kim: approved in the same poll",
                                        "@ann: after"}));
    // Approved later: where the approval arrives; an unknown placeholder's
    // replacement is a new line; a repeated approval and a placeholder that
    // replaces a placeholder show nothing.
    EXPECT_EQ(
        chat.poll_fixture("held_messages_2.json").lines,
        (std::vector<std::string>{"@lee: Super Chat: $2.00 | worth the wait",
                                  "@max: held longer than the reader remembers", "@ann: later"}));
}

TEST(ChatDelivery, RemovalsOfOneItemOrOfAnAuthorArriveInOrder) {
    Chat chat;
    const Seen seen = chat.poll_fixture("removals.json");
    EXPECT_EQ(seen.lines, std::vector<std::string>{"@ned: soon gone"});
    EXPECT_EQ(seen.removals,
              (std::vector<std::string>{"item t-9", "author UCned", "item t-8", "author UColi"}));
}

TEST(ChatDelivery, TheBacklogAndRepeatsAreDroppedAndUntimedItemsShowTheirArrival) {
    Chat chat(ChatTimePoint(1'700'000'102s));
    const std::string untimed =
        R"({"addChatItemAction":{"item":{"giftMessageViewModel":{"id":"g-1","text":{"content":"sent Rose for 1 Jewel"},"authorName":{"content":"@ola "}}}}})";
    // t-1 and the held-1 approval came before the cutoff.
    EXPECT_EQ(chat.poll_fixture("held_messages_1.json").lines,
              std::vector<std::string>{"@ann: after"});
    // So did the unknown placeholder's approval; the same response again
    // repeats only what was shown.
    const auto first = chat.poll_fixture("held_messages_2.json").lines;
    EXPECT_EQ(first, (std::vector<std::string>{"@lee: Super Chat: $2.00 | worth the wait",
                                               "@ann: later"}));
    EXPECT_TRUE(chat.poll_fixture("held_messages_2.json").lines.empty());

    ChatResponseParser parser;
    ChatDelivery delivery(10, ChatTimePoint(1'700'000'102s));
    const auto batch = delivery.take(parser.parse(chat_envelope("[" + untimed + "]")), RECEIVED_AT);
    ASSERT_EQ(batch.messages.size(), 1u);
    EXPECT_EQ(batch.messages[0].sent_at, RECEIVED_AT);
    EXPECT_EQ(batch.messages[0].author, "@ola");
    EXPECT_EQ(batch.messages[0].id, "g-1");
}

// A reconnection's delivery takes up where the previous one left off: its
// resume point moves only with delivered items the service timed, and the
// next delivery shows every item after it once, whatever its backlog holds.
TEST(ChatDelivery, AResumedDeliveryShowsEverythingAfterThePreviousOneOnce) {
    const auto text = [](const std::string& id, std::int64_t seconds) {
        return R"({"addChatItemAction":{"item":{"liveChatTextMessageRenderer":{"id":")" + id +
               R"(","timestampUsec":")" + std::to_string(seconds * 1'000'000) +
               R"(","authorName":{"simpleText":"@a"},"message":{"simpleText":")" + id + R"("}}}}})";
    };
    const std::string placeholder =
        R"({"addChatItemAction":{"item":{"liveChatPlaceholderItemRenderer":{"id":"held","timestampUsec":"1700000300000000"}}}})";
    const std::string untimed =
        R"({"addChatItemAction":{"item":{"giftMessageViewModel":{"id":"gift","text":{"content":"x"}}}}})";
    ChatResponseParser parser;
    const auto lines = [](const chat_client::ChatBatch& batch) {
        std::vector<std::string> out;
        for (const auto& message : batch.messages) {
            out.push_back(message.text.empty() ? message.id : message.text);
        }
        return out;
    };

    ChatDelivery first(100, ChatTimePoint(1'700'000'100s));
    EXPECT_EQ(first.resume_point().after, ChatTimePoint(1'700'000'100s));
    const auto shown = first.take(
        parser.parse(chat_envelope("[" + text("old", 1'700'000'050) + "," +
                                   text("a", 1'700'000'110) + "," + text("b", 1'700'000'120) + "," +
                                   placeholder + "," + untimed + "]")),
        ChatTimePoint(1'800'000'000s));
    EXPECT_EQ(lines(shown), (std::vector<std::string>{"a", "b", "x"}));
    // Neither the held placeholder nor the untimed item (shown with our own
    // clock's time) moves the point.
    const chat_client::ChatResumePoint point = first.resume_point();
    EXPECT_EQ(point.after, ChatTimePoint(1'700'000'120s));
    EXPECT_EQ(point.delivered_ids, (std::vector<std::string>{"a", "b", "gift"}));

    // The new connection's backlog: what was shown, an item of the same
    // second as the last one shown, and what was sent while reconnecting.
    ChatDelivery resumed(100, point);
    const auto next = resumed.take(
        parser.parse(chat_envelope("[" + text("a", 1'700'000'110) + "," + text("b", 1'700'000'120) +
                                   "," + text("b2", 1'700'000'120) + "," +
                                   text("gap", 1'700'000'125) + "," + untimed + "]")),
        ChatTimePoint(1'800'000'000s));
    EXPECT_EQ(lines(next), (std::vector<std::string>{"b2", "gap"}));
    EXPECT_EQ(resumed.resume_point().after, ChatTimePoint(1'700'000'125s));
}

TEST(ChatDelivery, RecordedActionsGiveTheirLinesAndRemovals) {
    const auto dir = recorded_fixtures();
    if (dir.empty())
        GTEST_SKIP() << "recorded fixtures not present";
    Chat chat;
    const Seen actions =
        chat.poll(chat_envelope(read_text_file(dir / "chat-downloader/youtube_actions.json")));
    // The chat lines and events are the parser's (checked there); nothing
    // comes of its two replacements, which put placeholders in the place of
    // placeholders.
    EXPECT_EQ(actions.lines.size(), 7u);
    EXPECT_EQ(actions.removals, (std::vector<std::string>{
                                    "item "
                                    "CkUKGkNNV3k0WUcyMHUwQ0ZZa3NyUVlkRlYwUHpREidDSi1HanZLMDB1MENG"
                                    "WW1UY0FvZEdaWUw2QTE2MDgxMTg5NzI2Njc%3D",
                                    "author UCunTx7KcIG50KLggQdd5JEQ"}));
}

}  // namespace
}  // namespace orlune::adapters::youtube
