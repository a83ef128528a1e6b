// SPDX-License-Identifier: MIT
#pragma once

// One line of IRC as Twitch's chat servers write it, with the IRCv3 message
// tags in front: "@key=value;key2=value2 :prefix COMMAND param :trailing".
// A pure parser over plain values, safe on any thread; it knows nothing of
// what the commands mean (twitch_events does).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune::adapters::twitch {

// The limits of one line. IRCv3 allows 8,191 bytes of tags and 512 of the
// rest; Twitch's lines carry longer texts (500 characters of up to four bytes
// each), so a line of 16 KiB holds every real one twice over. A real line has
// fewer than 40 tags and at most 3 parameters.
inline constexpr std::size_t MAX_IRC_LINE_BYTES = 16 * 1024;
inline constexpr std::size_t MAX_IRC_TAGS = 100;
inline constexpr std::size_t MAX_IRC_TAG_KEY_BYTES = 128;
inline constexpr std::size_t MAX_IRC_PARAMS = 15;

struct IrcTag {
    std::string key;
    // Unescaped: "\:" is ";", "\s" a space, "\\" a backslash, "\r" and "\n"
    // the line breaks; a backslash before any other character is dropped.
    std::string value;

    bool operator==(const IrcTag&) const = default;
};

struct IrcLine {
    std::vector<IrcTag> tags;
    // The source after the ":" ("nick!user@host" or a server name); empty
    // when the line has none.
    std::string prefix;
    // As written ("PRIVMSG", "001"); upper case for Twitch's commands.
    std::string command;
    // The middle parameters, then the trailing one (after " :") when given.
    std::vector<std::string> params;

    // The value of the first tag named `key`, or nothing when it is absent.
    std::optional<std::string_view> tag(std::string_view key) const;
    // The value of tag `key`, empty when it is absent.
    std::string_view tag_or_empty(std::string_view key) const;
    // Parameter `index`, empty when there are fewer.
    std::string_view param(std::size_t index) const;
    // The nick of a "nick!user@host" prefix; the whole prefix otherwise.
    std::string_view prefix_nick() const;

    bool operator==(const IrcLine&) const = default;
};

// The line (without its CR LF) as values, or nothing when it is no line of
// IRC or passes a limit above: longer than MAX_IRC_LINE_BYTES, more tags or
// parameters than allowed, a tag key longer than MAX_IRC_TAG_KEY_BYTES, a
// line without a command, a NUL anywhere.
std::optional<IrcLine> parse_irc_line(std::string_view line);

// The lines of one received text (a WebSocket message may carry several), in
// order, each without its CR LF (or lone LF); empty lines are left out.
std::vector<std::string_view> split_irc_lines(std::string_view text);

}  // namespace orlune::adapters::twitch
