// SPDX-License-Identifier: MIT
#include "orlune/adapters/twitch/irc_line.h"

#include <algorithm>

namespace orlune::adapters::twitch {

namespace {

// Cuts received text into lines, and a line into tags, prefix, command and parameters.
// parse_irc_line works on a view that take_word shortens from the front, so the parts must be read
// in the order they are written. The parsed line owns its strings, while split_irc_lines and the
// accessors that return text give views, valid only as long as the text or IrcLine behind them.
std::string unescape_tag_value(std::string_view raw) {
    std::string value;
    value.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            value.push_back(raw[i]);
            continue;
        }
        // Moves on to the escaped character, so that it is not read as an escape itself: the three
        // characters \\s give \s, not a backslash and a space.
        if (++i == raw.size()) {
            break;  // a lone backslash at the end is dropped
        }
        switch (raw[i]) {
            case ':':
                value.push_back(';');
                break;
            case 's':
                value.push_back(' ');
                break;
            case 'r':
                value.push_back('\r');
                break;
            case 'n':
                value.push_back('\n');
                break;
            default:
                value.push_back(raw[i]);  // "\\" and any other escaped character
                break;
        }
    }
    return value;
}

// Splits off the text up to the next space and the spaces after it.
std::string_view take_word(std::string_view& rest) {
    const std::size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    // Without a space the word was the whole rest, and nothing is left.
    rest.remove_prefix(space == std::string_view::npos ? rest.size() : space);
    while (rest.starts_with(' ')) {
        rest.remove_prefix(1);
    }
    return word;
}

bool read_tags(std::string_view text, std::vector<IrcTag>& tags) {
    std::size_t pos = 0;
    // For "a=1;b" pos goes 0, 4, 6: one past the size, which ends the loop. An empty pair, as
    // after a last ";", is skipped.
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find(';', pos), text.size());
        const std::string_view pair = text.substr(pos, end - pos);
        pos = end + 1;
        if (pair.empty()) {
            continue;
        }
        // Only the first "=" splits, so a value may hold more of them. A tag without one gets an
        // empty value.
        const std::size_t equals = pair.find('=');
        const std::string_view key = pair.substr(0, equals);
        // The count is tested before adding: MAX_IRC_TAGS tags pass, and one more refuses the
        // whole line.
        if (key.empty() || key.size() > MAX_IRC_TAG_KEY_BYTES || tags.size() == MAX_IRC_TAGS) {
            return false;
        }
        tags.push_back(IrcTag{std::string(key), equals == std::string_view::npos
                                                    ? std::string()
                                                    : unescape_tag_value(pair.substr(equals + 1))});
    }
    return true;
}

}  // namespace

std::optional<std::string_view> IrcLine::tag(std::string_view key) const {
    for (const IrcTag& entry : tags) {
        if (entry.key == key) {
            return std::string_view(entry.value);
        }
    }
    return std::nullopt;
}

std::string_view IrcLine::tag_or_empty(std::string_view key) const {
    return tag(key).value_or(std::string_view());
}

std::string_view IrcLine::param(std::size_t index) const {
    return index < params.size() ? std::string_view(params[index]) : std::string_view();
}

std::string_view IrcLine::prefix_nick() const {
    const std::string_view whole = prefix;
    return whole.substr(0, whole.find('!'));
}

std::optional<IrcLine> parse_irc_line(std::string_view rest) {
    if (rest.size() > MAX_IRC_LINE_BYTES || rest.find('\0') != std::string_view::npos ||
        rest.find_first_of("\r\n") != std::string_view::npos) {
        return std::nullopt;
    }
    IrcLine line;
    if (rest.starts_with('@')) {
        rest.remove_prefix(1);
        // take_word also moves rest past the tags, so the test for a prefix below sees what
        // follows them.
        if (!read_tags(take_word(rest), line.tags)) {
            return std::nullopt;
        }
    }
    if (rest.starts_with(':')) {
        rest.remove_prefix(1);
        line.prefix = std::string(take_word(rest));
    }
    line.command = std::string(take_word(rest));
    if (line.command.empty()) {
        return std::nullopt;
    }
    while (!rest.empty()) {
        if (line.params.size() == MAX_IRC_PARAMS) {
            return std::nullopt;
        }
        // The rest becomes one parameter, spaces included: "PRIVMSG #a :hi you" gives "#a" and "hi
        // you". It counts towards MAX_IRC_PARAMS like the others.
        if (rest.starts_with(':')) {
            line.params.emplace_back(rest.substr(1));
            break;
        }
        line.params.emplace_back(take_word(rest));
    }
    return line;
}

std::vector<std::string_view> split_irc_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            // The last line may lack its LF; pos then passes the size and the loop ends.
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        pos = end + 1;
    }
    return lines;
}

}  // namespace orlune::adapters::twitch
