// SPDX-License-Identifier: MIT
#include "orlune/reading/spoken_line.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "reading/recorded_messages.h"

namespace orlune::reading {
namespace {

using chat_client::ChatMessage;
using Kind = chat_client::ChatMessageKind;

// Says the name on every line, so the expected texts of the recorded messages can all begin with
// it, and has a limit of 200 that none of the texts expected with it reaches.
const CleanSpeech ALL_ON{.links = LinkSpeech::site_name,
                         .collapse_repeats = true,
                         .custom_emoji_names = true,
                         .max_characters = 200,
                         .names = NameSpeech::name_and_message};

TEST(SpokenLine, WithTheDefaultOptionsEveryRecordedLineIsSpokenAsItIsLogged) {
    const auto messages = orlune::testing::recorded_messages();
    if (messages.empty())
        GTEST_SKIP() << "recorded fixtures not present";
    // Every recording was read: the replay alone holds 48 lines.
    ASSERT_GT(messages.size(), 70u);
    // One maker speaks all the messages in turn, so the test also shows that the default options
    // keep the name when the same author writes twice in a row.
    SpokenLineMaker maker;
    for (const ChatMessage& message : messages) {
        EXPECT_EQ(maker.line_for(message, CleanSpeech{}),
                  chat_client::format_chat_message(message, false))
            << message.text;
    }
}

// Real recorded texts in Japanese, Korean, Russian and an Arabic name, with
// every option on: only what an option is for changes.
TEST(SpokenLine, RecordedTextsInOtherScriptsPassUnharmedWithEveryOptionOn) {
    const auto messages = orlune::testing::recorded_messages();
    if (messages.empty())
        GTEST_SKIP() << "recorded fixtures not present";
    struct Case {
        std::string text;  // a recorded message's text
        std::string spoken;
    };
    // Only the three 😊 change here. The pairs of 👋, the dots, and the letters repeated inside
    // "woooow" and "hiii" must come through as they were written.
    const std::vector<Case> cases = {
        {"音楽を聴いていると気持ちいい。", "音楽を聴いていると気持ちいい。"},
        {"おつかれさま〜😊😊😊", "おつかれさま〜 😊 3 times"},
        {"今は4:37分だ", "今は4:37分だ"},
        {"안녕~", "안녕~"},
        {"шалом🕎", "шалом🕎"},
        {"ciao mondo.... 👋👋😁", "ciao mondo.... 👋👋😁"},
        {"woooow", "woooow"},
        {"hiii", "hiii"},
        {"上級エンジニア へようこそ！", "上級エンジニア へようこそ！"},
        {"Consistency Level ASL ❤️", "Consistency Level ASL ❤️"},
    };
    SpokenLineMaker maker;
    for (const Case& c : cases) {
        // The whole text has to match, and the first such message is taken, so a new case must
        // quote a recorded message exactly.
        const auto found = std::find_if(messages.begin(), messages.end(),
                                        [&](const ChatMessage& m) { return m.text == c.text; });
        ASSERT_NE(found, messages.end()) << "not recorded: " << c.text;
        // The expected name is cut from the logged line at its first ": ", so "@ann: hi" gives
        // "@ann". This keeps the check in step with how the log writes names.
        const std::string author = chat_client::format_chat_message(*found, false);
        const std::string name = author.substr(0, author.find(": "));
        // Only the membership label is added to the expectation. A new case whose recorded message
        // is of another labelled kind, such as a paid message, needs its label added here too.
        const std::string label = found->kind == Kind::membership_item ? "Membership: " : "";
        EXPECT_EQ(maker.line_for(*found, ALL_ON), name + ": " + label + c.spoken);
    }
    // Found by its author rather than its text, because the right-to-left name is what must pass
    // unchanged.
    const auto arabic = std::find_if(messages.begin(), messages.end(), [](const ChatMessage& m) {
        return m.author == "فتاة الاوتاكو كيوكا كيو";
    });
    ASSERT_NE(arabic, messages.end());
    EXPECT_EQ(maker.line_for(*arabic, ALL_ON), "فتاة الاوتاكو كيوكا كيو: hiii");
}

TEST(SpokenLine, EachTextOptionSaysWhatItIsFor) {
    // Each of these sets only the options named and leaves the rest at their defaults, so a
    // changed text can be put down to the option under test.
    const CleanSpeech word_link{.links = LinkSpeech::word_link};
    const CleanSpeech site{.links = LinkSpeech::site_name};
    const CleanSpeech repeats{.collapse_repeats = true};
    const CleanSpeech emoji{.custom_emoji_names = true};
    // Both options are needed for a run of custom emoji: ":yt::yt: :yt:" is counted as three and
    // also named, giving "yt 3 times".
    const CleanSpeech emoji_repeats{.collapse_repeats = true, .custom_emoji_names = true};
    struct Case {
        const char* label;
        std::string text;
        CleanSpeech options;
        std::string spoken;
    };
    const std::vector<Case> cases = {
        {"a link as the word", "see https://youtu.be/abc now", word_link, "see link now"},
        {"a link as its site", "see https://www.YouTube.com/watch?v=1 now", site,
         "see youtube.com now"},
        {"a bare address", "go to example.org/page and youtu.be/x", site,
         "go to example.org and youtu.be"},
        {"www without a scheme", "WWW.Example.co.uk/a", site, "example.co.uk"},
        {"user information and port are no name", "http://me@host.example.com:8080/p", site,
         "host.example.com"},
        {"punctuation around a link stays", "(www.example.com/a). ok", word_link, "(link). ok"},
        {"dotted words are no links", "e.g. 3.5 file.txt a.b Mr.Smith https://", word_link,
         "e.g. 3.5 file.txt a.b Mr.Smith https://"},
        {"a link in right-to-left text", "مرحبا https://www.example.com/x شكرا", site,
         "مرحبا example.com شكرا"},
        {"a run of one emoji", "😂😂😂😂😂", repeats, "😂 5 times"},
        {"after a word, spaced", "lol 😂 😂  😂", repeats, "lol 😂 3 times"},
        {"two are no run", "😂😂 ok", repeats, "😂😂 ok"},
        {"skin tones belong to their emoji", "👍🏽👍🏽👍🏽 👍🏻👍🏽👍🏻",
         repeats, "👍🏽 3 times 👍🏻👍🏽👍🏻"},
        {"joined emoji are one", "👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧", repeats,
         "👨‍👩‍👧 3 times"},
        {"a variation selector", "❤️❤️❤️❤️", repeats, "❤️ 4 times"},
        {"flags", "🇯🇵🇯🇵🇯🇵", repeats, "🇯🇵 3 times"},
        {"marks", "wow!!!!!!!", repeats, "wow ! 7 times"},
        {"a letter as a word of its own", "wwwww 草草草", repeats, "w 5 times 草 3 times"},
        {"a letter with its accent", "e\u0301e\u0301e\u0301", repeats, "e\u0301 3 times"},
        {"letters inside a word, numbers and pauses stay", "soooo 1000000 wait.... ~~~ hahaha",
         repeats, "soooo 1000000 wait.... ~~~ hahaha"},
        {"right-to-left text with a run", "שלום!!! 🙏🙏🙏", repeats, "שלום ! 3 times 🙏 3 times"},
        {"a link is no run", "www.example.com", repeats, "www.example.com"},
        {"custom emoji by name", ":yt: hi :face-blue-smiling::_party_time_:", emoji,
         "yt hi face blue smiling party time"},
        {"no custom emoji", "12:30:45 a:b:c hi:yt: :: :-: https://a.com/:x:", emoji,
         "12:30:45 a:b:c hi:yt: :: :-: https://a.com/:x:"},
        {"a run of one custom emoji", ":yt::yt: :yt:", emoji_repeats, "yt 3 times"},
        {"every option off leaves even odd spacing", "a  b\nc", CleanSpeech{}, "a  b\nc"},
    };
    for (const Case& c : cases) {
        // Calls the cleaning directly, without a maker, so no name or label is part of the
        // expected text.
        EXPECT_EQ(clean_spoken_text(c.text, c.options), c.spoken) << c.label;
    }
}

// The words "and more" are added after the cut and do not count towards the limit, so the spoken
// text can be longer than the limit.
TEST(SpokenLine, ALongTextIsCutNearAWordBoundaryAndSaysSo) {
    struct Case {
        const char* label;
        std::string text;
        std::size_t max;
        std::string spoken;
    };
    const std::string family = "👨‍👩‍👧";  // five code points, one character
    // With a limit of 20 the first case reaches "one two three four f" and goes back to the space
    // before "five". With a limit of 4 the third ends two code points into the family emoji, so
    // the whole emoji goes and "ab" is left.
    const std::vector<Case> cases = {
        {"at the last space before the limit", "one two three four five six", 20,
         "one two three four and more"},
        {"inside a word without a space near", std::string(30, 'x'), 20,
         std::string(20, 'x') + " and more"},
        {"never inside a character", "ab" + family + "cd", 4, "ab and more"},
        {"exactly the limit stays whole", std::string(20, 'y'), 20, std::string(20, 'y')},
        {"line breaks are spaces first", "a\nb", 20, "a b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clean_spoken_text(c.text, CleanSpeech{.max_characters = c.max}), c.spoken)
            << c.label;
    }
    // The limit counts code points, not bytes.
    std::string cyrillic;
    // Each of these letters takes two bytes in UTF-8, so the text is 25 code points but 50 bytes.
    // A limit counted in bytes would leave 10 letters instead of 20.
    for (int i = 0; i < 25; ++i)
        cyrillic += "ж";
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "ж";
    EXPECT_EQ(clean_spoken_text(cyrillic, CleanSpeech{.max_characters = 20}), twenty + " and more");
}

TEST(SpokenLine, NamesAreSaidAlwaysNeverOrWhenTheAuthorChanges) {
    // This message and the next share a channel id under different names, while the two by "@bob"
    // have no id and can be matched by name only.
    const ChatMessage ann{.author = "@ann", .author_channel_id = "UCann", .text = "hi"};
    const ChatMessage ann_renamed{.author = "@ann2", .author_channel_id = "UCann", .text = "again"};
    const ChatMessage bob{.author = "@bob", .text = "yo"};
    const ChatMessage paid{
        .kind = Kind::paid_message, .author = "@bob", .amount = "$5.00", .text = "great"};
    const ChatMessage nameless{.text = "who"};
    const CleanSpeech when_changed{.names = NameSpeech::name_when_changed};
    const CleanSpeech only{.names = NameSpeech::message_only};

    // The expectations below share this maker and depend on their order, since each line spoken
    // changes whose name the next one may leave out.
    SpokenLineMaker maker;
    EXPECT_EQ(maker.line_for(ann, when_changed), "@ann: hi");
    EXPECT_EQ(maker.line_for(ann_renamed, when_changed), "again") << "same channel";
    EXPECT_EQ(maker.line_for(bob, when_changed), "@bob: yo");
    EXPECT_EQ(maker.line_for(paid, when_changed), "Super Chat: $5.00 | great") << "same name";
    // The line before left the name out; after forgetting, the same message is spoken with its
    // name again.
    maker.forget_last_author();
    EXPECT_EQ(maker.line_for(paid, when_changed), "@bob: Super Chat: $5.00 | great");
    EXPECT_EQ(maker.line_for(nameless, when_changed), "Unknown: who");
    // Lines spoken with another option still count as the last author's.
    EXPECT_EQ(maker.line_for(ann, only), "hi");
    // The name is left out because the line just before, spoken without any name, was by the same
    // author.
    EXPECT_EQ(maker.line_for(ann, when_changed), "hi");
    EXPECT_EQ(maker.line_for(paid, only), "Super Chat: $5.00 | great");
    EXPECT_EQ(maker.line_for(nameless, CleanSpeech{}), "Unknown: who");
    // An event has no author to name; the line after it names its author.
    const ChatMessage raid{.kind = Kind::raid, .text = "@v and their viewers just joined"};
    // The nameless message was the last one spoken, so the author has changed and is named.
    EXPECT_EQ(maker.line_for(ann, when_changed), "@ann: hi");
    EXPECT_EQ(maker.line_for(raid, CleanSpeech{}), "Raid: @v and their viewers just joined");
    EXPECT_EQ(maker.line_for(raid, when_changed), "Raid: @v and their viewers just joined");
    // The last author before the raid was also "@ann", yet she is named again: an event clears the
    // remembered author instead of leaving it in place.
    EXPECT_EQ(maker.line_for(ann, when_changed), "@ann: hi");
}

TEST(SpokenLine, CleaningLeavesLabelsAmountsAndTheNameAlone) {
    // The name holds a web address and the amount a run of three marks, both of which the options
    // would change in the text. Only the text may be cleaned.
    const ChatMessage sticker{.kind = Kind::paid_sticker,
                              .author = "@a www.x.com",
                              .amount = "$1.00!!!",
                              .text = "www.example.com 🎉🎉🎉"};
    // A new maker for each line, so no author is remembered from an earlier one.
    EXPECT_EQ(SpokenLineMaker().line_for(sticker, ALL_ON),
              "@a www.x.com: Super Sticker: $1.00!!! | example.com 🎉 3 times");
    // A text of nothing but spaces counts as no text, so the line falls back to "Joined the
    // channel" after its label.
    const ChatMessage only_a_link{.kind = Kind::membership_item, .author = "@m", .text = "   "};
    EXPECT_EQ(SpokenLineMaker().line_for(only_a_link, ALL_ON),
              "@m: Membership: Joined the channel");
}

}  // namespace
}  // namespace orlune::reading
