// SPDX-License-Identifier: MIT
#include "orlune/reading/read_filter.h"

#include <gtest/gtest.h>

#include <random>

#include "orlune/common/text.h"
#include "orlune/reading/unicode_text.h"

namespace orlune::reading {
namespace {

using chat_client::AuthorRoles;
using chat_client::ChatMessage;
using Kind = chat_client::ChatMessageKind;

// Checks which chat lines are read, judged by their kind, their author's roles, ignored authors
// and blocked words, and which are kept when reading falls behind. Some tests pass a ReadFilter
// straight to is_read; others build a ReadFilterCompiled once and ask it about many lines. The
// word lookup of the compiled filter is also compared with a plain search on thousands of random
// texts. The last test covers the case folding and the splitting into visible characters.
ChatMessage of_kind(Kind kind) {
    return ChatMessage{.kind = kind, .author = "@a", .text = "hi"};
}

// Leaves the kind at its default, so that the lines differ in their roles alone.
ChatMessage with_roles(AuthorRoles roles) {
    return ChatMessage{.author = "@a", .text = "hi", .author_roles = roles};
}

TEST(ReadFilter, KindsAreReadByTheirGroup) {
    struct Case {
        Kind kind;
        bool read_without_messages, read_without_paid, read_without_memberships;
        bool kept_when_behind;
        // Stands last and has a default, so that only the rows for events need to give it.
        bool read_without_events = true;
    };
    // Each kind belongs to exactly one group, so each row has one false among its four read
    // columns. A paid_message, for example, is read without messages and without memberships but
    // not without paid lines, and is kept when behind. An announcement counts as a message, a
    // cheer as paid, and the subscriptions as memberships.
    const std::vector<Case> cases = {
        {Kind::text_message, false, true, true, false},
        {Kind::paid_message, true, false, true, true},
        {Kind::paid_sticker, true, false, true, true},
        {Kind::jewels_gift, true, false, true, true},
        {Kind::donation, true, false, true, true},
        {Kind::membership_item, true, true, false, true},
        {Kind::membership_milestone, true, true, false, true},
        {Kind::membership_gift, true, true, false, true},
        {Kind::gift_redemption, true, true, false, true},
        // Events go as messages do when reading is behind.
        {Kind::raid, true, true, true, false, false},
        {Kind::poll, true, true, true, false, false},
        {Kind::poll_result, true, true, true, false, false},
        {Kind::chat_mode, true, true, true, false, false},
        {Kind::pinned_message, true, true, true, false, false},
        {Kind::cheer, true, false, true, true},
        {Kind::subscription, true, true, false, true},
        {Kind::subscription_renewal, true, true, false, true},
        {Kind::subscription_gift, true, true, false, true},
        {Kind::announcement, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const ChatMessage message = of_kind(c.kind);
        // A filter left at its defaults reads every kind in the table.
        EXPECT_TRUE(is_read(message, ReadFilter{}));
        EXPECT_EQ(is_read(message, ReadFilter{.messages = false}), c.read_without_messages);
        EXPECT_EQ(is_read(message, ReadFilter{.paid = false}), c.read_without_paid);
        EXPECT_EQ(is_read(message, ReadFilter{.memberships = false}), c.read_without_memberships);
        EXPECT_EQ(is_read(message, ReadFilter{.events = false}), c.read_without_events);
        EXPECT_EQ(kept_when_behind(message, CatchUp{}), c.kept_when_behind);
        // With both keep switches off, no kind is kept, not even a paid one.
        EXPECT_FALSE(
            kept_when_behind(message, CatchUp{.keep_paid = false, .keep_memberships = false}));
    }
    // The two keep switches are independent: turning off the paid one drops paid lines and leaves
    // memberships alone.
    EXPECT_FALSE(kept_when_behind(of_kind(Kind::paid_message), CatchUp{.keep_paid = false}));
    EXPECT_TRUE(kept_when_behind(of_kind(Kind::membership_item), CatchUp{.keep_paid = false}));
    EXPECT_FALSE(
        kept_when_behind(of_kind(Kind::membership_item), CatchUp{.keep_memberships = false}));
}

// An event has no author: reading only the owner's lines, or ignoring every
// author there is, still reads it; a blocked word in it still counts.
TEST(ReadFilter, EventsAreReadByTheirSwitchAndTheBlockedWordsAlone) {
    const ChatMessage pinned{.kind = Kind::pinned_message,
                             .text = "Pinned by @host | @ann: spoiler ahead"};
    const ReadFilter owner_only{.moderators = false,
                                .members = false,
                                .verified = false,
                                .everyone_else = false,
                                .ignored_authors = {"@host", "@ann", "Unknown"}};
    // The ignored names stand in the event's text, which is not searched for authors.
    EXPECT_TRUE(is_read(pinned, owner_only));
    EXPECT_FALSE(is_read(pinned, ReadFilter{.blocked_words = {"spoiler"}}));
    EXPECT_FALSE(is_read(
        pinned,
        ReadFilter{.messages = false, .paid = false, .memberships = false, .events = false}));
    // The same text as a message of nobody's is a line of everyone else's.
    EXPECT_FALSE(is_read(ChatMessage{.text = pinned.text}, owner_only));
}

TEST(ReadFilter, ALineIsReadWhenOneOfItsAuthorsRolesIsRead) {
    // Moderators stay on by default here, which is what makes this filter read the staff. The
    // owner is read under it without any switch being named.
    const ReadFilter staff_only{.members = false, .verified = false, .everyone_else = false};
    const ReadFilter no_one_else{.everyone_else = false};
    const ReadFilter no_moderators{.moderators = false};
    struct Case {
        const char* label;
        AuthorRoles roles;
        ReadFilter filter;
        bool read;
    };
    // One role that is read is enough. The moderating member passes the first filter as a
    // moderator and the last as a member, while a plain member or a plain moderator fails where
    // that one role is off. An author with no role counts as everyone else.
    const std::vector<Case> cases = {
        {"owner, staff only", {.owner = true}, staff_only, true},
        {"moderator, staff only", {.moderator = true}, staff_only, true},
        {"member, staff only", {.member = true}, staff_only, false},
        {"viewer, staff only", {}, staff_only, false},
        {"a moderating member, staff only", {.moderator = true, .member = true}, staff_only, true},
        {"a moderating member without moderators",
         {.moderator = true, .member = true},
         no_moderators,
         true},
        {"a moderator without moderators", {.moderator = true}, no_moderators, false},
        {"verified, no one else", {.verified = true}, no_one_else, true},
        {"viewer, no one else", {}, no_one_else, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_read(with_roles(c.roles), c.filter), c.read) << c.label;
    }
    // Roles count for paid lines too.
    ChatMessage paid = of_kind(Kind::paid_message);
    // This paid line has no roles, so it is a viewer's. The paid switch being on does not get it
    // past the switch for everyone else.
    EXPECT_FALSE(is_read(paid, no_one_else));
}

TEST(ReadFilter, IgnoredAuthorsByNameWithoutCaseOrByChannelId) {
    // Entries are trimmed and compared without case, and the leading @ may be missing on either
    // side. The empty and the blank entry must be ignored, or they would match the line below that
    // has no author.
    const ReadFilterCompiled filter(ReadFilter{.ignored_authors = {
                                                   "  @Spammer ",
                                                   "ÁLVARO",
                                                   "ΣΟΦΊΑ",
                                                   "ИВАН",
                                                   "UCabcdefghijklmnopqrstuv",
                                                   "",
                                                   "   ",
                                               }});
    struct Case {
        std::string author;
        std::string channel_id;
        bool read;
    };
    // A name has to match as a whole, so "@spammer2" is still read. An entry is tried both as a
    // name and as a channel id, but the id is compared with its case: the same id in capitals is
    // another channel.
    const std::vector<Case> cases = {
        {"@spammer", "", false},
        {"spammer", "", false},
        {"@spammer2", "", true},
        {"@álvaro", "", false},
        {"σοφία", "", false},
        {"иван", "", false},
        {"Иванов", "", true},
        {"@anyone", "UCabcdefghijklmnopqrstuv", false},
        {"@anyone", "UCABCDEFGHIJKLMNOPQRSTUV", true},
        {"UCabcdefghijklmnopqrstuv", "UCother", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        const ChatMessage message{
            .author = c.author, .author_channel_id = c.channel_id, .text = "hi"};
        EXPECT_EQ(filter.is_read(message), c.read) << c.author << " " << c.channel_id;
    }
}

TEST(ReadFilter, BlockedWordsMatchWholeWordsWithoutCaseInAnyScript) {
    // The entry holding just a space must block nothing. The last entry is one visible character
    // made of three emoji with joiners between them.
    const ReadFilterCompiled filter(
        ReadFilter{.blocked_words = {"spoiler", "Спойлер", "λόγος", "ネタバレ", "حرق", " ",
                                     "bad word", "👨‍👩‍👧"}});
    struct Case {
        std::string text;
        bool read;
    };
    // A letter next to the word makes it another word, as in "spoilers" or "لاحرق". Scripts
    // written without spaces are the exception: "ネタバレ" is found in the middle of a sentence, and
    // "spoiler" is found between kana. Both forms of small sigma match the capital, a zero-width
    // space does not split a word, and one man is not the family he is part of.
    const std::vector<Case> cases = {
        {"no SPOILER please", false},
        {"Spoiler!", false},
        {"spoilers ahead", true},
        {"antispoiler", true},
        {"это спойлер.", false},
        {"спойлеры", true},
        {"ΛΌΓΟΣ", false},
        {"λόγοςx", true},
        {"これはネタバレです", false},
        {"これはspoilerです", false},
        {"لا حرق من فضلك", false},
        {"لاحرق", true},
        {"a bad word here", false},
        {"a bad wording", true},
        {"spo\u200Biler hidden by a zero-width space", false},
        {"family 👨‍👩‍👧!", false},
        {"just 👨 here", true},
        {"", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filter.is_read(ChatMessage{.author = "@a", .text = c.text}), c.read) << c.text;
    }
}

// The filter looks words up instead of searching for each; what it finds is
// what a search of the text for every word finds, on texts made of pieces
// that test the edges: letters of spaced and unspaced scripts, digits,
// punctuation, spaces, symbols. The pieces fold to themselves, so the search
// below works on the texts as they are.
TEST(ReadFilter, LookingWordsUpFindsWhatSearchingForEachFinds) {
    const std::vector<std::string> pieces = {"a", "b",  "ab", "1",  " ", "-", "!", "é",
                                             "ж", "ネ", "タ", "日", "😀", "ก", "'"};
    // The plain search that the filter is measured against: it tries each place where the word's
    // bytes occur and accepts one whose two ends are both open.
    const auto stands = [](const std::string& text, const std::string& word) {
        // True for a neighbour that does not continue a word: a space, a sign, a character of an
        // unspaced script, or 0, which stands for the edge of the text.
        const auto around = [](char32_t c) {
            return !is_word_character(c) || is_unspaced_script(c);
        };
        const auto before = [](std::string_view t, std::size_t at) -> char32_t {
            if (at == 0) {
                return 0;
            }
            std::size_t start = at - 1;
            // Bytes of the form 10xxxxxx continue a character, so this walks back to its first
            // byte. For "é" with at = 2 it starts at 1, finds a continuation and stops at 0.
            while (start > 0 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80) {
                --start;
            }
            return common::decode_utf8(t, start);
        };
        const auto at_pos = [](std::string_view t, std::size_t at) -> char32_t {
            return at < t.size() ? common::decode_utf8(t, at) : 0;
        };
        // Goes on by one byte, not by the word's length, because a rejected hit can overlap a good
        // one. In "ba-a-a" the word "a-a" at 1 has a letter before it, but the one at 3 stands
        // free.
        for (std::size_t at = text.find(word); at != std::string::npos;
             at = text.find(word, at + 1)) {
            // An end is open if the word's own character there is of an unspaced script or if the
            // neighbour does not continue a word. So "a" is found in "aネ" but not in "ab", and "-"
            // is not found in "a-b", since the letters around it close both ends.
            const bool open_start = is_unspaced_script(at_pos(word, 0)) || around(before(text, at));
            const bool open_end = is_unspaced_script(before(word, word.size())) ||
                                  around(at_pos(text, at + word.size()));
            if (open_start && open_end) {
                return true;
            }
        }
        return false;
    };
    // A fixed seed, with plain remainders instead of a library distribution, gives the same rounds
    // on every run and platform, so a failure can be repeated.
    std::mt19937 random(29);
    // Joins between none and most pieces, so empty texts are tried as well.
    const auto made_of = [&](std::size_t most) {
        std::string text;
        for (std::size_t n = random() % (most + 1); n > 0; --n) {
            text += pieces[random() % pieces.size()];
        }
        return text;
    };
    int blocked = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<std::string> words;
        for (int i = 0; i < 3; ++i) {
            // Pieces can be spaces, so the words are trimmed and the empty ones left out; a round
            // may therefore have fewer than three words, or none.
            if (std::string word = common::trim(made_of(3)); !word.empty()) {
                words.push_back(std::move(word));
            }
        }
        const std::string text = made_of(12);
        bool expected_read = true;
        for (const std::string& word : words) {
            // A single word that stands in the text is enough to block the line.
            expected_read = expected_read && !stands(text, word);
        }
        blocked += expected_read ? 0 : 1;
        const ReadFilterCompiled filter(ReadFilter{.blocked_words = words});
        ASSERT_EQ(filter.is_read(ChatMessage{.author = "@a", .text = text}), expected_read)
            << "text \"" << text << "\", words \"" << ::testing::PrintToString(words);
    }
    // Guards against a test that passes for lack of matches: if nearly every text were read, a
    // lookup that finds nothing would agree with the search almost everywhere. More than 200 of
    // the 4000 rounds must block.
    EXPECT_GT(blocked, 200) << "the rounds test too few matches";
}

TEST(UnicodeText, FoldsAndGroupsTheCommonScripts) {
    // Folding changes case and nothing else: accents and full-width forms stay, capital ẞ becomes
    // ß and not "ss", and a sigma at the end of a word becomes the ordinary small one.
    EXPECT_EQ(fold_text("ÀÉÎÕÜ ẞ İ ΣΊΣΥΦΟΣ ЁЖЯ ԱԲ ＡＢＣ Straße"),
              "àéîõü ß i σίσυφοσ ёжя աբ ａｂｃ straße");
    // Scripts without case must come out unchanged.
    EXPECT_EQ(fold_text("日本語 עברית العربية"), "日本語 עברית العربية");
    struct Case {
        std::string text;
        std::size_t first_end;  // bytes of the first visible character
    };
    // The counts are sums of UTF-8 bytes. "e" with its accent is 1 + 2, the thumb with a skin tone
    // 4 + 4, the heart with its variation selector 3 + 3, and the family three emoji of 4 with two
    // joiners of 3, which makes 18. Of the two flags only the first is taken, two letters of 4
    // bytes each. The keycap is 1 + 3 + 3, and the Devanagari cluster is four code points of 3.
    const std::vector<Case> cases = {
        {"a", 1},    {"e\u0301x", 3}, {"👍🏽x", 8}, {"❤️x", 6}, {"👨‍👩‍👧x", 18},
        {"🇯🇵🇺🇸", 8}, {"1️⃣", 7},  {"क्षि", 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grapheme_end(c.text, 0), c.first_end) << c.text;
    }
}

}  // namespace
}  // namespace orlune::reading
