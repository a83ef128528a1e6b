// SPDX-License-Identifier: MIT
#include "orlune/adapters/youtube/chat_response.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "adapters/youtube/test_files.h"
#include "orlune/adapters/youtube/reader_error.h"

namespace orlune::adapters::youtube {
namespace {

using orlune::testing::chat_envelope;
using orlune::testing::own_fixture;
using orlune::testing::read_text_file;
using orlune::testing::recorded_fixtures;

using Kind = chat_client::ChatMessageKind;
using Roles = chat_client::AuthorRoles;

// The other roles keep their default, so a comparison with this value also fails if an author is
// given a role besides member.
constexpr Roles MEMBER{.member = true};

// One expected chat line. The fields are filled by position in the tables below, so their order
// must not change without changing the rows.
struct Expected {
    Kind kind;
    std::string author;
    std::string text;
    std::string amount;
    // A row that leaves this out expects an author without any role; it does not skip the check.
    Roles roles{};
};

// Compares the response's chat lines (placeholders and replacements aside).
void expect_items(const ChatResponse& response, const std::vector<Expected>& expected,
                  const std::string& label) {
    std::vector<chat_client::ChatMessage> lines;
    for (const auto& item : response.items) {
        // Filtering by role first means that indexes in the expected list count chat lines only.
        // They differ from indexes in response.items as soon as a placeholder comes before a line.
        if (item.role == ParsedChatItem::Role::chat_line) {
            lines.push_back(item.message);
        }
    }
    // The assertion leaves this helper before the loop could index past the shorter list. It does
    // not leave the calling test, which goes on with its own checks.
    ASSERT_EQ(lines.size(), expected.size()) << label;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& message = lines[i];
        // The trace names the case and the line's position in each failure message, since one call
        // compares many lines of the same form.
        SCOPED_TRACE(label + " item " + std::to_string(i));
        EXPECT_EQ(message.kind, expected[i].kind);
        EXPECT_EQ(message.author, expected[i].author);
        EXPECT_EQ(message.text, expected[i].text);
        EXPECT_EQ(message.amount, expected[i].amount);
        EXPECT_EQ(message.author_roles, expected[i].roles);
        // Checked for every line of every response passed in here: these are live chats, and none
        // of their lines may carry an elapsed time.
        EXPECT_EQ(message.elapsed_time, "");
    }
}

// Takes microseconds since the clock's epoch, the unit of timestampUsec, so a test can state the
// number just as it stands in the response.
chat_client::ChatTimePoint at_usec(std::int64_t usec) {
    return chat_client::ChatTimePoint(std::chrono::microseconds(usec));
}

TEST(ChatResponse, RecordedResponsesGiveTheAttributesOfEachRenderer) {
    const auto dir = recorded_fixtures();
    // The recorded files are optional, so their absence skips the test and does not fail it; the
    // tests on the project's own fixtures run in either case.
    if (dir.empty())
        GTEST_SKIP() << "recorded fixtures not present";
    struct Case {
        std::string file;
        std::vector<Expected> items;
    };
    // An empty list of items, as for the response without chat, is an expectation too: the parse
    // must succeed and give no chat line.
    const std::vector<Case> cases = {
        {"youtube-chat/get_live_chat.normal.json",
         {{Kind::text_message, "authorName", "Hello, World!", ""}}},
        {"youtube-chat/get_live_chat.super-chat.json",
         {{Kind::paid_message, "authorName", "Hello, World!", "￥1,000"}}},
        {"youtube-chat/get_live_chat.super-sticker.json",
         {{Kind::paid_sticker, "authorName", "superSticker", "￥90"}}},
        {"youtube-chat/get_live_chat.subscribe-member.json",
         {{Kind::membership_item, "authorName", "上級エンジニア へようこそ！", "", MEMBER}}},
        {"youtube-chat/get_live_chat.custom-emoji.json",
         {{Kind::text_message, "authorName", "customEmoji", ""}}},
        {"youtube-chat/get_live_chat.global-emoji1.json",
         {{Kind::text_message, "authorName", "👏", ""}}},
        {"youtube-chat/get_live_chat.no-chat.json", {}},
        // The ticker repeating the Super Chat is not a second item.
        {"pytchat/default_superchat.json",
         {{Kind::paid_message, "author_name", "dummy_message", "￥800"}}},
        {"pytchat/test_stream.json",
         {{Kind::text_message, "author_name", "This is normal message.", ""},
          {Kind::text_message, "author_name", "This is members's message", "", MEMBER},
          {Kind::paid_message, "author_name", "This is superchat message.", "￥10,800"},
          {Kind::paid_sticker, "author_name", "___sticker_label___", "￥150"}}},
    };
    // The parser is reused for all rows, so items left over from an earlier response would show up
    // as extra lines, most clearly in the row that expects none.
    ChatResponseParser parser;
    for (const auto& c : cases) {
        const ChatResponse response = parser.parse(read_text_file(dir / c.file));
        expect_items(response, c.items, c.file);
        // Holds for the response without chat as well: a quiet chat still has contents and a
        // continuation, which is what sets it apart from one that has ended.
        EXPECT_TRUE(response.has_contents) << c.file;
        EXPECT_TRUE(response.continuation.has_value()) << c.file;
    }
    const auto superchat = parser.parse(read_text_file(dir / "pytchat/default_superchat.json"));
    // Counts items of every role, unlike expect_items, so the repeated Super Chat may not appear
    // as a placeholder either. It also guards the accesses to the first item below.
    ASSERT_EQ(superchat.items.size(), 1u);
    // The key and the message's id are checked separately because they are separate fields, both
    // taken here from the id in the response.
    EXPECT_EQ(superchat.items[0].key, "dummy_id");
    EXPECT_EQ(superchat.items[0].message.id, "dummy_id");
    EXPECT_EQ(superchat.items[0].message.sent_at, at_usec(1570678496000000));
}

TEST(ChatResponse, TheRecordedActionKindsGiveTheirLinesAndEvents) {
    const auto dir = recorded_fixtures();
    if (dir.empty())
        GTEST_SKIP() << "recorded fixtures not present";
    // Tickers, deletions, replacements, tooltips, a banner removal, a poll's
    // update and closing and a replay notice are in this file too: none is
    // a line.
    ChatResponseParser parser;
    // The file is a bare list of actions, so the envelope supplies the surrounding response that
    // the parser expects.
    const auto response =
        parser.parse(chat_envelope(read_text_file(dir / "chat-downloader/youtube_actions.json")));
    // The order of the rows matters: lines are compared by position, so they must come out in the
    // order in which their actions stand in the file.
    expect_items(
        response,
        {{Kind::text_message, "Naruto Uzumaki", "Consistency Level ASL ❤️", ""},
         {Kind::membership_item, "bifta89", "New member", "", MEMBER},
         {Kind::donation, "", "Anonymous donated $50.00 to UN Foundation (UNF)", ""},
         {Kind::paid_sticker, "Kenley",
          "Shiba dog dressed in a traditional outfit waving Japanese fans", "$9.99"},
         {Kind::chat_mode, "", "Slow mode is on. Send a message every 60 seconds", ""},
         {Kind::pinned_message, "",
          "Pinned by Study IQ education | Study IQ education: Click here to buy Dr Vipan's "
          "course : https://bit.ly/2wJs0SV",
          ""},
         {Kind::poll, "",
          "Typical Gamer: What color does the LIKE button turn for you? | Blue / White / Black",
          ""}},
        "youtube_actions.json");
}

// Each event of the chat is one line in YouTube's words, without an author
// (who did it is in the words) and keyed by the event's id, so that a banner
// or poll sent again is not read again. The other notices, banners and the
// moderators' items are no lines.
TEST(ChatResponse, EveryEventOfTheChatIsOneLineInYouTubesWords) {
    ChatResponseParser parser;
    const auto response =
        parser.parse(chat_envelope(read_text_file(own_fixture("chat_events.json"))));
    expect_items(
        response,
        {{Kind::raid, "", "@visitor and their viewers just joined", ""},
         {Kind::poll, "", "@host: Which map next? | Forest / Desert", ""},
         {Kind::poll_result, "", "Which map next? | Forest (62%) | Desert (38%)", ""},
         {Kind::chat_mode, "", "@host turned off subscribers-only mode. Anyone can send a message",
          ""},
         {Kind::pinned_message, "", "Pinned by @host | @ann: schedule: example.org/plan", ""},
         {Kind::donation, "", "Anonymous donated $5.00 to Example Fund", ""},
         // An emoji's name stands apart from the words and names around it.
         {Kind::text_message, "@kim", "hi channel :smiling_face_with_tear: :wave: bye 👏!", ""}},
        "chat_events.json");
    // Both lists are filled in the same pass, so position i in one belongs to position i in the
    // other: "mode-1" is the fourth key and the fourth flag is its true.
    std::vector<std::string> keys;
    std::vector<bool> timed;
    for (const auto& item : response.items) {
        if (item.role == ParsedChatItem::Role::chat_line) {
            keys.push_back(item.key);
            // Events have no author to tell them apart, so their id must reach the message as well
            // as the item.
            EXPECT_EQ(item.message.id, item.key);
            // Applies to the ordinary message of @kim in this file too: a channel id that the
            // response does not give is left empty.
            EXPECT_TRUE(item.message.author_channel_id.empty()) << item.key;
            timed.push_back(item.message.sent_at.has_value());
        }
    }
    // Comparing whole lists checks the number, the order and the absence of duplicates at once,
    // and a failure prints both lists.
    EXPECT_EQ(keys, (std::vector<std::string>{"raid-in-1", "poll-1", "poll-result-1", "mode-1",
                                              "pin-1", "donation-1", "emoji-words"}));
    // A pinned message is pinned now, however old it is: only the mode
    // change of the events carries a time of its own.
    EXPECT_EQ(timed, (std::vector<bool>{false, false, false, true, false, true, true}));
    // Events only add lines; none of the actions in this file may be taken for the removal of an
    // earlier one.
    EXPECT_TRUE(response.removals.empty());
}

TEST(ChatResponse, ReplayResponsesCarryNoLiveChat) {
    const auto dir = recorded_fixtures();
    if (dir.empty())
        GTEST_SKIP() << "recorded fixtures not present";
    ChatResponseParser parser;
    const auto response = parser.parse(read_text_file(dir / "pytchat/chatreplay.json"));
    // Checks the list itself and not just the chat lines, so placeholders are ruled out as well.
    EXPECT_TRUE(response.items.empty());
    // With no continuation there is no token to ask for a next response, so a replay cannot be
    // followed as if it were live.
    EXPECT_FALSE(response.continuation.has_value());
}

TEST(ChatResponse, EveryKindOfChatItemMapsToItsTypeAndText) {
    ChatResponseParser parser;
    const auto response =
        parser.parse(chat_envelope(read_text_file(own_fixture("chat_items.json"))));
    expect_items(
        response,
        {{Kind::text_message, "@ann", "see example.org/page 👏 party hat", "",
          Roles{.owner = true, .verified = true}},
         {Kind::paid_message, "@bob", "great stream", "$5.00", Roles{.moderator = true}},
         {Kind::paid_message, "@cid", "", "€2.00"},
         {Kind::paid_sticker, "@dee", "dog waving fans", "$9.99"},
         {Kind::membership_item, "@eve", "Welcome to Crew!", ""},
         {Kind::membership_milestone, "@fay", "Member for 12 months | Crew | one year already", ""},
         {Kind::membership_gift, "@gus", "Gifted 5 Example memberships", "", MEMBER},
         {Kind::gift_redemption, "@hal", "received a gift membership by @gus", ""},
         {Kind::jewels_gift, "@ivy", "sent Gold coin for 10 Jewels", ""}},
        "chat_items.json");
    // Nine chat lines and one placeholder. The placeholder sits at index 7, so the lines after it
    // are shifted by one: @hal is the eighth line but items[8], and @ivy is items[9].
    ASSERT_EQ(response.items.size(), 10u);
    // A placeholder has a key but is no line to be read, which is why expect_items above passes
    // over it.
    EXPECT_EQ(response.items[7].role, ParsedChatItem::Role::placeholder);
    EXPECT_EQ(response.items[7].key, "held-1");
    EXPECT_EQ(response.items[0].message.author_channel_id, "UCann");
    // Index 6 is still before the placeholder, so it is the same in both lists: the gift by @gus.
    // Its author has to be found in a renderer of another form than that of a text message.
    EXPECT_EQ(response.items[6].message.author_channel_id, "UCgus");
    // This is the gift from @ivy. A missing time must stay empty and not turn into the clock's
    // epoch, which would look like a real but very old time.
    EXPECT_FALSE(response.items[9].message.sent_at.has_value());
    // A removal is kept in a list of its own and does not count towards the ten items.
    EXPECT_EQ(response.removals.size(), 1u);
    EXPECT_EQ(response.items[0].key, "text-1");
    EXPECT_EQ(response.items[0].message.id, "text-1");
    // Sixteen digits, so the value is in microseconds; read as milliseconds it would give a time
    // far in the future.
    EXPECT_EQ(response.items[0].message.sent_at, at_usec(1700000000000000));
    // A timestamp may also arrive as a JSON number.
    EXPECT_EQ(response.items[2].message.sent_at, at_usec(1700000002000000));
    // The token comes from chat_envelope and not from the fixture; another test in this file,
    // which writes its own actions, expects the same one.
    EXPECT_EQ(response.continuation, std::optional<std::string>("next-token"));
    EXPECT_EQ(response.timeout_ms, std::optional<std::int64_t>(10000));
}

// Roles only choose what is read: a badge list of any other shape gives no
// role and the line is read all the same.
TEST(ChatResponse, AuthorBadgesGiveRolesAndAnUnknownShapeGivesNone) {
    // The inner value is pasted in as it is, so a case can put a value of the wrong type where the
    // renderer's object belongs.
    const auto badge = [](const std::string& inner) {
        return R"({"liveChatAuthorBadgeRenderer":)" + inner + "}";
    };
    // A member's badge has a custom picture and no icon type, so it must be recognised in another
    // way than the moderator's badge below.
    const std::string member =
        badge(R"({"customThumbnail":{"thumbnails":[]},"tooltip":"New member"})");
    // Here the role comes with an icon type. The rows below show that a type not known to the
    // parser gives no role and no error.
    const std::string moderator =
        badge(R"({"icon":{"iconType":"MODERATOR"},"tooltip":"Moderator"})");
    struct Case {
        const char* label;
        // Must be a complete JSON value, with its own quotes if it is text: it is pasted into the
        // response without any quoting.
        std::string badges;  // the value of authorBadges
        Roles roles;
    };
    // Each row is valid JSON and wrong only in its shape, so a failure points to the reading of
    // badges and not to the JSON parser. In the last row OWNER stands in a renderer of another
    // kind and must not count, while the moderator's badge after it must still be found.
    const std::vector<Case> cases = {
        {"a member who moderates", "[" + member + "," + moderator + "]",
         Roles{.moderator = true, .member = true}},
        {"no badges", "[]", Roles{}},
        {"an icon unknown here", "[" + badge(R"({"icon":{"iconType":"CROWN"}})") + "]", Roles{}},
        {"not a list", R"("OWNER")", Roles{}},
        {"entries that are no objects", R"([1,"x",null,[]])", Roles{}},
        {"a renderer that is no object", "[" + badge("true") + "]", Roles{}},
        {"an icon that is no object", "[" + badge(R"({"icon":"OWNER"})") + "]", Roles{}},
        {"an icon type that is no text", "[" + badge(R"({"icon":{"iconType":7}})") + "]", Roles{}},
        {"a picture that is no object", "[" + badge(R"({"customThumbnail":"x"})") + "]", Roles{}},
        {"other badge kinds beside a known one",
         R"([{"otherBadgeRenderer":{"icon":{"iconType":"OWNER"}}},)" + moderator + "]",
         Roles{.moderator = true}},
    };
    ChatResponseParser parser;
    for (const Case& c : cases) {
        const std::string json = chat_envelope(
            R"([{"addChatItemAction":{"item":{"liveChatTextMessageRenderer":{"id":"a",)"
            R"("authorName":{"simpleText":"@a"},"authorBadges":)" +
            c.badges + R"(,"message":{"runs":[{"text":"hi"}]}}}}}])");
        // The line itself is the same in each row, "hi" from @a. A badge list that made the parser
        // drop the action would fail on the number of lines before the roles are compared.
        expect_items(parser.parse(json), {{Kind::text_message, "@a", "hi", "", c.roles}}, c.label);
    }
}

TEST(ChatResponse, EnvelopesTellContinuingEndedAndRefusedChatsApart) {
    struct Case {
        const char* label;
        std::string json;
        bool has_contents;
        std::optional<std::string> continuation;
        std::optional<std::int64_t> timeout;
        // Empty means that no error is expected; it is not a status in its own right.
        std::string error_status;
    };
    // The rows keep two things apart. Contents without a usable continuation mean that the chat
    // has ended, while an answer without contents holds no chat at all. A token for seeking in a
    // replay does not count as a continuation, although it has the same field name inside.
    const std::vector<Case> cases = {
        {"timed continuation",
         R"({"continuationContents":{"liveChatContinuation":{"continuations":[{"timedContinuationData":{"timeoutMs":5035,"continuation":"t2"}}]}}})",
         true, "t2", 5035, ""},
        {"no continuationContents", R"({"responseContext":{},"trackingParams":"x"})", false,
         std::nullopt, std::nullopt, ""},
        {"empty continuations",
         R"({"continuationContents":{"liveChatContinuation":{"continuations":[]}}})", true,
         std::nullopt, std::nullopt, ""},
        {"only a replay seek continuation",
         R"({"continuationContents":{"liveChatContinuation":{"continuations":[{"playerSeekContinuationData":{"continuation":"s"}}]}}})",
         true, std::nullopt, std::nullopt, ""},
        {"API error",
         R"({"error":{"code":403,"message":"The caller does not have permission","status":"PERMISSION_DENIED"}})",
         false, std::nullopt, std::nullopt, "PERMISSION_DENIED"},
    };
    ChatResponseParser parser;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto response = parser.parse(c.json);
        EXPECT_EQ(response.has_contents, c.has_contents);
        EXPECT_EQ(response.continuation, c.continuation);
        EXPECT_EQ(response.timeout_ms, c.timeout);
        // A response without an error is compared as an empty status, so a row with an empty
        // status also fails if an error turns up unexpectedly.
        EXPECT_EQ(response.error ? response.error->status : "", c.error_status);
    }
    // Relies on the API error being the last row of the table; a new row has to go before it.
    const auto refused = parser.parse(cases.back().json);
    // Has to stop the test here, since the lines below read through the optional error.
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, 403);
    EXPECT_EQ(refused.error->message, "The caller does not have permission");
}

TEST(ChatResponse, ResponsesOfAnUnexpectedShapeAreReaderErrors) {
    // Leaves three objects open. A row adds the renderer's object and then three closing braces,
    // so {"id":"a"} is followed by }}} to complete the action.
    const std::string item = R"({"addChatItemAction":{"item":{"liveChatTextMessageRenderer":)";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty body", ""},
        {"not JSON", "<html>error</html>"},
        {"cut off", chat_envelope("[]").substr(0, 60)},
        {"a list at the top", "[1,2]"},
        {"content after the document", R"({"responseContext":{}} {"x":1})"},
        {"actions not a list",
         R"({"continuationContents":{"liveChatContinuation":{"actions":{"a":1}}}})"},
        {"a broken escape",
         chat_envelope("[" + item + R"({"id":"a","message":{"simpleText":"\uZZZZ"}}}}])")},
        {"invalid UTF-8 outside the strings too",
         chat_envelope("[" + item + "{\"id\":\"a\"}}}}]") + "\xff"},
        // A damaged string sends the body to repair, which must not read past
        // an escape cut off at the very end (found by the fuzzer).
        {"cut off inside an escape after a damaged string",
         chat_envelope("[" + item + "{\"id\":\"a\",\"message\":{\"simpleText\":\"\xff\"}}}}]") +
             R"("x\udc")"},
    };
    ChatResponseParser parser;
    // The same parser gets one refused document after another, so each error must leave it ready
    // for the next input.
    for (const auto& [label, json] : cases) {
        SCOPED_TRACE(label);
        try {
            (void)parser.parse(json);
            // Reached only if parse returned normally. EXPECT_THROW would not do here, because the
            // text of the error is examined as well.
            ADD_FAILURE() << "no error";
        } catch (const ReaderError& e) {
            const std::string what = e.what();
            // Searching backwards from position 0 can match only at the start, so this tests the
            // beginning of the message without looking through the rest.
            EXPECT_EQ(what.rfind("Unexpected response from YouTube: ", 0), 0u) << what;
            // The line that quotes it adds the period.
            EXPECT_FALSE(what.ends_with(".")) << what;
        }
    }
}

// One damaged string costs only itself: it is repaired (U+FFFD; a raw
// control character becomes the character it stands for, which the line's
// formatting then removes) and every other item of the response is read.
TEST(ChatResponse, ADamagedStringIsRepairedAndTheRestOfTheResponseRead) {
    // Author and text are pasted in without escaping. That is the point: the raw bytes and broken
    // escapes of the cases must reach the parser unchanged.
    const auto text_item = [](const std::string& id, const std::string& author,
                              const std::string& text) {
        return R"({"addChatItemAction":{"item":{"liveChatTextMessageRenderer":{"id":")" + id +
               R"(","authorName":{"simpleText":")" + author + R"("},"message":{"runs":[{"text":")" +
               text + R"("}]}}}}})";
    };
    struct Case {
        const char* label;
        // These are the bytes between the quotes in the JSON, so a backslash here starts an
        // escape, whereas in the expected fields it is a plain character.
        std::string author, text;  // as sent
        std::string expected_author, expected_text;
    };
    const std::vector<Case> cases = {
        {"a lone high surrogate", "@a", R"(x\ud83dy)", "@a", "x\uFFFDy"},
        {"a lone low surrogate at the end", "@a", R"(x\ude00)", "@a", "x\uFFFD"},
        {"a high surrogate before an ordinary escape", "@a", R"(\ud83d\u0041)", "@a", "\uFFFDA"},
        {"a pair next to a lone one", "@a", R"(\ud83d\ude00\udc00)", "@a", "😀\uFFFD"},
        {"an escaped backslash before u is no escape", "@a", R"(\\ud800)", "@a", "\\ud800"},
        {"a raw NUL", "@a", std::string("x\0y", 3), "@a", std::string("x\0y", 3)},
        {"a raw line break and ESC", "@a", "x\r\n\x1b[2Jy", "@a", "x\r\n\x1b[2Jy"},
        {"an invalid byte in the author", "@\xff\xfe", "hi", "@\uFFFD\uFFFD", "hi"},
        {"a cut-off sequence and a surrogate in UTF-8", "@a", "x\xe2\x82 \xed\xa0\x80", "@a",
         "x\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD"},
    };
    ChatResponseParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The damaged item stands between two good ones, so the test shows that reading neither
        // stops at the damage nor loses what came before it.
        const std::string json = chat_envelope("[" + text_item("first", "@ok", "before") + "," +
                                               text_item("bad", c.author, c.text) + "," +
                                               text_item("last", "@ok", "after") + "]");
        const ChatResponse response = parser.parse(json);
        expect_items(response,
                     {{Kind::text_message, "@ok", "before", ""},
                      {Kind::text_message, c.expected_author, c.expected_text, ""},
                      {Kind::text_message, "@ok", "after", ""}},
                     c.label);
        // The chat can go on only if the token outside the damaged item was read as well.
        EXPECT_TRUE(response.continuation);
    }
}

// A field of another type than YouTube gives it costs only the action that
// holds it: the answer is read on, so that an item YouTube keeps sending while
// it is recent cannot stop the chat.
TEST(ChatResponse, AFieldOfAnotherTypeCostsOnlyItsAction) {
    // Gives the sound items around the bad action. They have different texts but the same author,
    // so the expected rows differ in one field only.
    const auto text_item = [](const std::string& id, const std::string& text) {
        return R"({"addChatItemAction":{"item":{"liveChatTextMessageRenderer":{"id":")" + id +
               R"(","authorName":{"simpleText":"@ok"},"message":{"runs":[{"text":")" + text +
               R"("}]}}}}})";
    };
    // Opens three objects that each row using it must close after the renderer's own object; rows
    // for other kinds of action are written out in full.
    const std::string item = R"({"addChatItemAction":{"item":{"liveChatTextMessageRenderer":)";
    // All rows are well-formed JSON, so only the meaning of a field is wrong. The timestamp out of
    // range has twenty digits and exceeds the largest 64-bit integer, signed or unsigned, so it
    // cannot be stored and its action is given up.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a timestamp that is no number", item + R"({"id":"a","timestampUsec":"12x"}}}})"},
        {"a timestamp out of range",
         item + R"({"id":"a","timestampUsec":99999999999999999999}}}})"},
        {"message runs that are no list", item + R"({"id":"a","message":{"runs":"text"}}}}})"},
        {"a run that is no object", item + R"({"id":"a","message":{"runs":[7]}}}}})"},
        {"an author name that is no text", item + R"({"id":"a","authorName":{"simpleText":5}}}}})"},
        {"a numeric id", item + R"({"id":5,"message":{"runs":[{"text":"x"}]}}}}})"},
        {"an item that is no object", R"({"addChatItemAction":{"item":[]}})"},
        {"an action that is no object", "3"},
        {"a removal with a numeric id", R"({"removeChatItemAction":{"targetItemId":7}})"},
        {"an author removal with a list",
         R"({"removeChatItemByAuthorAction":{"externalChannelId":[]}})"},
        {"a replacement with an object for its target",
         R"({"replaceChatItemAction":{"targetItemId":{},"replacementItem":{}}})"},
        {"a mode change whose text is a number",
         R"({"addChatItemAction":{"item":{"liveChatModeChangeMessageRenderer":{"id":"m","text":1}}}})"},
        {"a banner whose id is a number",
         R"({"addBannerToLiveChatCommand":{"bannerRenderer":{"liveChatBannerRenderer":{"actionId":1,)"
         R"("contents":{"liveChatBannerRedirectRenderer":{"bannerMessage":{"simpleText":"x"}}}}}}})"},
        {"a poll whose choices are text",
         R"({"showLiveChatActionPanelAction":{"panelToShow":{"liveChatActionPanelRenderer":{"id":"p",)"
         R"("contents":{"pollRenderer":{"choices":"Forest"}}}}}})"},
        {"an icon type that is a number",
         R"({"addChatItemAction":{"item":{"liveChatViewerEngagementMessageRenderer":{"id":"e","icon":{"iconType":2}}}}})"},
    };
    ChatResponseParser parser;
    for (const auto& [label, bad] : cases) {
        SCOPED_TRACE(label);
        // The bad action stands between two lines and a valid removal comes last, so both kinds of
        // result must still be collected after it.
        const ChatResponse response = parser.parse(chat_envelope(
            "[" + text_item("first", "before") + "," + bad + "," + text_item("last", "after") +
            R"(,{"removeChatItemAction":{"targetItemId":"gone"}}])"));
        // Two lines exactly: the bad action may not leave behind a line with the faulty field
        // blank.
        expect_items(
            response,
            {{Kind::text_message, "@ok", "before", ""}, {Kind::text_message, "@ok", "after", ""}},
            label);
        // The valid removal must be the only one. For the rows whose bad action is itself a
        // removal, this shows that it left no entry with an empty or made-up target.
        ASSERT_EQ(response.removals.size(), 1u);
        EXPECT_EQ(response.removals[0].item_id, "gone");
        // Without this token the reader could not ask for the next response, and one bad action
        // would end the chat after all.
        EXPECT_EQ(response.continuation, std::optional<std::string>("next-token"));
    }
    // The wait before the next poll written as text is still read; of any
    // other form it is none, and the reader waits as without one.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> timeouts = {
        {R"("3000")", 3000},
        {R"("soon")", std::nullopt},
        {"true", std::nullopt},
        {"1.5", std::nullopt},
        {"[]", std::nullopt}};
    for (const auto& [timeout, expected] : timeouts) {
        SCOPED_TRACE(timeout);
        // Written out by hand because chat_envelope brings a continuation of its own, and here the
        // timeout inside it has to vary.
        const ChatResponse response = parser.parse(
            R"({"continuationContents":{"liveChatContinuation":{"continuations":[{"timedContinuationData":{"timeoutMs":)" +
            timeout + R"(,"continuation":"t"}}],"actions":[)" + text_item("a", "hi") + "]}}}");
        EXPECT_EQ(response.timeout_ms, expected);
        // The token stands beside the timeout in the same object, so a timeout that cannot be read
        // must not take the token with it.
        EXPECT_EQ(response.continuation, std::optional<std::string>("t"));
        // The actions come after the continuations in this response, so this also shows that
        // reading went on past the odd timeout.
        EXPECT_EQ(response.items.size(), 1u);
    }
}

}  // namespace
}  // namespace orlune::adapters::youtube
