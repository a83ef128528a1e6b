// SPDX-License-Identifier: MIT
#include "orlune/adapters/twitch/irc_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune::adapters::twitch {
namespace {

// Checks how raw IRC text becomes parsed lines: split_irc_lines cuts a message into lines, and
// parse_irc_line turns one line into tags, prefix, command and parameters or refuses it. An absent
// tag has to stay distinct from an empty one, so "emotes=" and a bare "flags" both give an empty
// value while "bits" gives none. The limits are tested from both sides, with one tag too many and
// with exactly the permitted number.
TEST(ParseIrcLine, SplitsTagsPrefixCommandAndParameters) {
    const auto line = parse_irc_line(
        "@badge-info=subscriber/8;badges=subscriber/6,vip/1;display-name=Ann\\sB;emotes=;"
        "flags;id=3b9e;tmi-sent-ts=1700000000123 :ann!ann@ann.tmi.twitch.tv PRIVMSG #chan "
        ":hello there :) ; ok");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->command, "PRIVMSG");
    EXPECT_EQ(line->prefix, "ann!ann@ann.tmi.twitch.tv");
    EXPECT_EQ(line->prefix_nick(), "ann");
    EXPECT_EQ(line->params, (std::vector<std::string>{"#chan", "hello there :) ; ok"}));
    EXPECT_EQ(line->tag_or_empty("display-name"), "Ann B");
    EXPECT_EQ(line->tag("emotes"), std::optional<std::string_view>(""));
    EXPECT_EQ(line->tag("flags"), std::optional<std::string_view>(""));
    EXPECT_FALSE(line->tag("bits"));
    EXPECT_EQ(line->tags.size(), 7u);
}

TEST(ParseIrcLine, ReadsTheFormsTwitchSendsAndUnescapesTagValues) {
    struct Case {
        std::string text;
        std::string command;
        std::vector<std::string> params;
        std::string prefix;
    };
    // A parameter that begins with a colon runs to the end of the line and keeps its inner spaces,
    // even when empty. Between other parameters a run of spaces counts as one separator.
    const std::vector<Case> cases = {
        {"PING :tmi.twitch.tv", "PING", {"tmi.twitch.tv"}, ""},
        {":tmi.twitch.tv RECONNECT", "RECONNECT", {}, "tmi.twitch.tv"},
        {":tmi.twitch.tv 001 justinfan123 :Welcome, GLHF!",
         "001",
         {"justinfan123", "Welcome, GLHF!"},
         "tmi.twitch.tv"},
        {":tmi.twitch.tv CAP * ACK :twitch.tv/tags twitch.tv/commands",
         "CAP",
         {"*", "ACK", "twitch.tv/tags twitch.tv/commands"},
         "tmi.twitch.tv"},
        {"@room-id=12 :tmi.twitch.tv CLEARCHAT #chan", "CLEARCHAT", {"#chan"}, "tmi.twitch.tv"},
        {"PRIVMSG  #chan   :two  spaces", "PRIVMSG", {"#chan", "two  spaces"}, ""},
        {"PRIVMSG #chan :", "PRIVMSG", {"#chan", ""}, ""},
    };
    for (const Case& c : cases) {
        const auto line = parse_irc_line(c.text);
        ASSERT_TRUE(line) << c.text;
        EXPECT_EQ(line->command, c.command) << c.text;
        EXPECT_EQ(line->params, c.params) << c.text;
        EXPECT_EQ(line->prefix, c.prefix) << c.text;
    }
    // In order, the escapes give a semicolon, a space, a backslash, a carriage return and a line
    // feed. An unknown escape keeps its letter, so \x gives x, and a lone backslash at the end of
    // the value is dropped.
    const auto escaped = parse_irc_line("@system-msg=a\\:b\\sc\\\\d\\re\\nf\\x\\ :tmi.twitch.tv X");
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->tag_or_empty("system-msg"), "a;b c\\d\re\nfx");
}

TEST(ParseIrcLine, RefusesWhatIsNoLineOrPassesALimit) {
    std::string many_tags = "@";
    // Counting from 0 up to and including the limit makes one tag more than is allowed; the
    // parameters below are built the same way.
    for (std::size_t i = 0; i <= MAX_IRC_TAGS; ++i) {
        many_tags += "k" + std::to_string(i) + "=v;";
    }
    std::string many_params = "CMD";
    for (std::size_t i = 0; i <= MAX_IRC_PARAMS; ++i) {
        many_params += " p";
    }
    // The NUL case passes its length, 14, because a string built from a plain literal would end
    // before the NUL.
    for (const std::string& text :
         {std::string(""), std::string("@a=b"), std::string(":prefix.only"), std::string("@a=b "),
          many_tags + " PING", many_params,
          "@" + std::string(MAX_IRC_TAG_KEY_BYTES + 1, 'k') + " X",
          "PRIVMSG #c :" + std::string(MAX_IRC_LINE_BYTES, 'a'),
          std::string("PRIVMSG #c :a\0b", 14), std::string("PRIVMSG #c :a\rb"),
          std::string("@=v PING")}) {
        EXPECT_FALSE(parse_irc_line(text)) << text.substr(0, 60);
    }
    // Cutting at the last ";k" removes the final tag and leaves exactly MAX_IRC_TAGS, which must
    // still be accepted.
    EXPECT_TRUE(parse_irc_line(many_tags.substr(0, many_tags.rfind(";k")) + " PING"));
}

TEST(SplitIrcLines, GivesEachLineOfAMessageWithoutItsEnd) {
    // An empty line yields no entry, and text after the last line end still counts as a line.
    EXPECT_EQ(split_irc_lines("PING :a\r\n:x JOIN #c\r\n\r\nlast"),
              (std::vector<std::string_view>{"PING :a", ":x JOIN #c", "last"}));
    EXPECT_EQ(split_irc_lines("one\ntwo\r\n"), (std::vector<std::string_view>{"one", "two"}));
    EXPECT_TRUE(split_irc_lines("\r\n").empty());
}

}  // namespace
}  // namespace orlune::adapters::twitch
