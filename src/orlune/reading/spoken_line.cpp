// SPDX-License-Identifier: MIT
#include "orlune/reading/spoken_line.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "orlune/common/text.h"
#include "orlune/reading/unicode_text.h"

namespace orlune::reading {

namespace {

// Enough to tell a bare address ("youtu.be/x") from a word with a dot in it
// ("e.g.", "3.5", "file.txt"); a site under another domain is still read as
// it is written.
constexpr std::array<std::string_view, 34> COMMON_TOP_LEVEL_DOMAINS = {
    "com", "org", "net", "edu", "gov", "io",   "be",  "tv", "gg", "ly",   "co", "me",
    "app", "dev", "jp",  "uk",  "de",  "fr",   "ru",  "br", "in", "it",   "es", "nl",
    "pl",  "ca",  "au",  "kr",  "cn",  "info", "xyz", "to", "fm", "link",
};

// A link is cut off from the punctuation a sentence puts around it.
constexpr std::string_view LINK_OPENERS = "([<\"'";
constexpr std::string_view LINK_CLOSERS = ".,;:!?)]}>\"'";

// A run shorter than this is read as it is.
constexpr int MIN_RUN = 3;
// How far back from the cut a space still counts as near, in code points.
constexpr std::size_t NEAR_SPACE = 20;
// The longest custom emoji name taken as one.
constexpr std::size_t MAX_EMOJI_NAME = 64;

// Spaces, and line breaks and the other control characters, which the
// line's formatting makes spaces or removes.
bool is_separator(char c) noexcept {
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
}

bool is_ascii_alnum(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_letter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) noexcept {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// The host part of an address without its scheme: up to the path, query or
// fragment; without user information and port.
std::string_view host_of(std::string_view address) noexcept {
    const std::size_t end = address.find_first_of("/?#");
    std::string_view host = address.substr(0, end);
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) {
        host.remove_prefix(at + 1);
    }
    if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    return host;
}

std::string_view without_scheme(std::string_view address) noexcept {
    if (starts_with_ignoring_case(address, "https://")) {
        return address.substr(8);
    }
    if (starts_with_ignoring_case(address, "http://")) {
        return address.substr(7);
    }
    return address;
}

// A host of two or more labels of letters, digits and hyphens ending in a
// common top-level domain.
bool is_bare_host(std::string_view host) noexcept {
    std::size_t labels = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        const std::string_view label = host.substr(start, dot - start);
        if (label.empty()) {
            return false;
        }
        for (const char c : label) {
            if (!is_ascii_alnum(c) && c != '-') {
                return false;
            }
        }
        ++labels;
        if (dot == std::string_view::npos) {
            if (labels < 2) {
                return false;
            }
            for (const std::string_view tld : COMMON_TOP_LEVEL_DOMAINS) {
                if (label.size() == tld.size() && starts_with_ignoring_case(label, tld)) {
                    return true;
                }
            }
            return false;
        }
        start = dot + 1;
    }
}

bool is_link(std::string_view token) noexcept {
    const std::string_view rest = without_scheme(token);
    if (rest.size() != token.size()) {
        return !host_of(rest).empty();
    }
    if (starts_with_ignoring_case(token, "www.")) {
        return host_of(token).find('.', 4) != std::string_view::npos;
    }
    // Without a scheme, an address has no user information or port to skip.
    return is_bare_host(token.substr(0, token.find_first_of("/?#")));
}

std::string site_name(std::string_view link) {
    std::string host = common::to_lower_ascii(host_of(without_scheme(link)));
    if (host.rfind("www.", 0) == 0) {
        host.erase(0, 4);
    }
    return host.empty() ? std::string(LINK_WORD) : host;
}

struct Span {
    std::size_t begin;
    std::size_t end;
};

// The links of a text, each without the punctuation around it.
std::vector<Span> find_links(std::string_view text) {
    std::vector<Span> links;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && is_separator(text[pos])) {
            ++pos;
        }
        const std::size_t begin = pos;
        bool dot = false;  // only a word with a dot in it can be an address
        while (pos < text.size() && !is_separator(text[pos])) {
            dot = dot || text[pos] == '.';
            ++pos;
        }
        if (!dot) {
            continue;
        }
        std::size_t first = begin;
        std::size_t last = pos;
        while (first < last && LINK_OPENERS.find(text[first]) != std::string_view::npos) {
            ++first;
        }
        while (last > first && LINK_CLOSERS.find(text[last - 1]) != std::string_view::npos) {
            --last;
        }
        if (first < last && is_link(text.substr(first, last - first))) {
            links.push_back({first, last});
        }
    }
    return links;
}

// `pause`: punctuation that speech takes as a pause or a line ("....", "~~~",
// "-----"); a run of it is no run to count.
enum class UnitKind : std::uint8_t { space, letter, digit, pause, symbol, custom_emoji };

bool is_digit(char32_t c) noexcept {
    return (c >= U'0' && c <= U'9') || (c >= 0x0660 && c <= 0x0669) ||
           (c >= 0x06F0 && c <= 0x06F9) || (c >= 0x0966 && c <= 0x096F) ||
           (c >= 0xFF10 && c <= 0xFF19);
}

bool is_pause_mark(char32_t c) noexcept {
    switch (c) {
        case U'.':
        case U',':
        case U';':
        case U':':
        case U'-':
        case U'_':
        case U'~':
        case U'=':
        case 0x00B7:  // middle dot
        case 0x2025:  // two dot leader
        case 0x2026:  // ellipsis
        case 0x3001:  // ideographic comma
        case 0x3002:  // ideographic full stop
        case 0x301C:  // wave dash
        case 0x30FB:  // katakana middle dot
        case 0xFF5E:  // full-width tilde
            return true;
        default:
            return false;
    }
}

// The end of a ":name:" custom emoji starting at `pos`, or 0.
std::size_t custom_emoji_end(std::string_view text, std::size_t pos) noexcept {
    if (pos > 0 && is_ascii_alnum(text[pos - 1])) {
        return 0;
    }
    bool letter = false;
    std::size_t at = pos + 1;
    while (at < text.size() && at - pos - 1 <= MAX_EMOJI_NAME) {
        const char c = text[at];
        if (c == ':') {
            const bool ends_word = at + 1 >= text.size() || !is_ascii_alnum(text[at + 1]);
            return letter && at > pos + 1 && ends_word ? at + 1 : 0;
        }
        if (!is_ascii_alnum(c) && c != '-' && c != '_') {
            return 0;
        }
        letter = letter || is_ascii_letter(c);
        ++at;
    }
    return 0;
}

void append_emoji_name(std::string& out, std::string_view shortcut) {
    // ":face-blue-smiling:" -> "face blue smiling"
    bool space = false;
    const std::size_t start = out.size();
    for (const char c : shortcut.substr(1, shortcut.size() - 2)) {
        if (c == '-' || c == '_') {
            space = out.size() > start;
            continue;
        }
        if (space) {
            out.push_back(' ');
            space = false;
        }
        out.push_back(c);
    }
}

// One visible character, a space or a custom emoji: where it ends and what it is.
struct Unit {
    std::size_t end;
    UnitKind kind;
};

Unit unit_at(std::string_view text, std::size_t pos, bool custom_emoji) noexcept {
    const char byte = text[pos];
    if (is_separator(byte)) {
        return {pos + 1, UnitKind::space};
    }
    if (custom_emoji && byte == ':') {
        if (const std::size_t end = custom_emoji_end(text, pos); end != 0) {
            return {end, UnitKind::custom_emoji};
        }
    }
    const auto lead = static_cast<unsigned char>(byte);
    // Most of a line is ASCII not followed by anything that extends it
    // (every extending code point starts at byte 0xCC or above).
    if (lead < 0x80 &&
        (pos + 1 >= text.size() || static_cast<unsigned char>(text[pos + 1]) < 0xCC)) {
        const UnitKind kind = byte >= '0' && byte <= '9' ? UnitKind::digit
                              : is_ascii_letter(byte)    ? UnitKind::letter
                              : is_pause_mark(lead)      ? UnitKind::pause
                                                         : UnitKind::symbol;
        return {pos + 1, kind};
    }
    char32_t first = 0;
    const std::size_t end = grapheme_end(text, pos, first);
    const UnitKind kind = is_digit(first)            ? UnitKind::digit
                          : is_word_character(first) ? UnitKind::letter
                          : is_pause_mark(first)     ? UnitKind::pause
                                                     : UnitKind::symbol;
    return {end, kind};
}

bool is_word_kind(UnitKind kind) noexcept {
    return kind == UnitKind::letter || kind == UnitKind::digit;
}

// Appends to the output, copying what stands as written in one piece: most
// of a line does.
class Emitter {
public:
    Emitter(std::string_view text, std::string& out) : _text(text), _out(out) {}
    ~Emitter() { flush(); }
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    void as_written(std::size_t begin, std::size_t end) {
        if (begin != _to) {
            flush();
            _from = begin;
        }
        _to = end;
    }
    std::string& out() {
        flush();
        return _out;
    }

private:
    void flush() {
        _out.append(_text.substr(_from, _to - _from));
        _from = _to;
    }

    std::string_view _text;
    std::string& _out;
    std::size_t _from = 0;
    std::size_t _to = 0;
};

struct Run {
    int count;
    std::size_t end;
};

// How many copies of the unit [pos, unit_end) follow each other from `pos`,
// across separators when `across_spaces`.
Run run_from(std::string_view text, std::size_t pos, std::size_t unit_end, bool across_spaces,
             bool custom_emoji) noexcept {
    const std::string_view same = text.substr(pos, unit_end - pos);
    Run run{1, unit_end};
    while (true) {
        std::size_t candidate = run.end;
        while (across_spaces && candidate < text.size() && is_separator(text[candidate])) {
            ++candidate;
        }
        if (candidate >= text.size() || text[candidate] != same.front() ||
            text.substr(candidate, same.size()) != same ||
            unit_at(text, candidate, custom_emoji).end != candidate + same.size()) {
            return run;
        }
        ++run.count;
        run.end = candidate + same.size();
    }
}

// Custom emoji names and runs of one character, for a stretch without links.
void clean_stretch(std::string_view text, const CleanSpeech& options, std::string& out) {
    if (!options.collapse_repeats && !options.custom_emoji_names) {
        for (const char c : text) {
            out.push_back(is_separator(c) ? ' ' : c);
        }
        return;
    }
    const bool emoji = options.custom_emoji_names;
    Emitter emit(text, out);
    UnitKind previous = UnitKind::space;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The common case first: an ASCII letter or digit that no copy of
        // itself and no extending character follows stands as written.
        const char byte = text[pos];
        if (is_ascii_alnum(byte) && pos + 1 < text.size() && text[pos + 1] != byte &&
            static_cast<unsigned char>(text[pos + 1]) < 0xCC) {
            emit.as_written(pos, pos + 1);
            previous = byte <= '9' ? UnitKind::digit : UnitKind::letter;
            ++pos;
            continue;
        }
        const Unit unit = unit_at(text, pos, emoji);
        const bool countable = unit.kind != UnitKind::space && unit.kind != UnitKind::digit &&
                               unit.kind != UnitKind::pause;
        // A letter counts only as a word of its own, so only without spaces
        // between; the next character tells at once whether one runs on.
        const bool letter = unit.kind == UnitKind::letter;
        const bool may_run = !letter || (unit.end < text.size() && text[unit.end] == text[pos]);
        if (options.collapse_repeats && countable && may_run) {
            const Run run = run_from(text, pos, unit.end, !letter, emoji);
            const bool whole_word =
                !letter ||
                (!is_word_kind(previous) &&
                 (run.end >= text.size() || !is_word_kind(unit_at(text, run.end, emoji).kind)));
            if (run.count >= MIN_RUN && whole_word) {
                std::string& o = emit.out();
                o.push_back(' ');
                if (unit.kind == UnitKind::custom_emoji) {
                    append_emoji_name(o, text.substr(pos, unit.end - pos));
                } else {
                    o.append(text.substr(pos, unit.end - pos));
                }
                o.append(" ").append(std::to_string(run.count)).append(" times ");
                previous = unit.kind;
                pos = run.end;
                continue;
            }
            if (letter) {
                // The rest of these letters stand as written: counting them
                // again would give the same answer.
                emit.as_written(pos, run.end);
                previous = unit.kind;
                pos = run.end;
                continue;
            }
        }
        if (unit.kind == UnitKind::custom_emoji) {
            std::string& o = emit.out();
            o.push_back(' ');
            append_emoji_name(o, text.substr(pos, unit.end - pos));
            o.push_back(' ');
        } else if (unit.kind == UnitKind::space && text[pos] != ' ') {
            emit.out().push_back(' ');
        } else {
            emit.as_written(pos, unit.end);
        }
        previous = unit.kind;
        pos = unit.end;
    }
}

// One space between words, none at either end; in place.
void collapse_spaces(std::string& text) {
    std::size_t kept = 0;
    bool pending = false;
    for (const char c : text) {
        if (c == ' ') {
            pending = kept > 0;
            continue;
        }
        if (pending) {
            text[kept++] = ' ';
            pending = false;
        }
        text[kept++] = c;
    }
    text.resize(kept);
}

bool is_continuation_byte(char c) noexcept {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The start of the code point that ends at `pos`.
std::size_t previous_start(std::string_view text, std::size_t pos) noexcept {
    do {
        --pos;
    } while (pos > 0 && is_continuation_byte(text[pos]));
    return pos;
}

char32_t code_point_at(std::string_view text, std::size_t pos) noexcept {
    return common::decode_utf8(text, pos);
}

// True when a cut at `pos` would split one visible character.
bool inside_character(std::string_view text, std::size_t pos) noexcept {
    if (pos == 0 || pos >= text.size()) {
        return false;
    }
    const char32_t at = code_point_at(text, pos);
    const char32_t before = code_point_at(text, previous_start(text, pos));
    constexpr char32_t JOINER = 0x200D;
    const bool virama_before = before >= 0x0900 && before <= 0x0D7F && (before & 0x7F) == 0x4D;
    return is_extending(at) || at == JOINER || before == JOINER ||
           (virama_before && is_word_character(at));
}

// At most `max_characters` code points, cut between visible characters, at a
// space when one is near, then CUT_TEXT_END. Only a text over the limit pays
// for more than a count of its bytes.
void limit_length(std::string& text, std::size_t max_characters) {
    // Counted as the line's formatting counts: a byte that starts no
    // well-formed character is one (it becomes U+FFFD there).
    std::size_t count = 0;
    std::size_t cut = text.size();
    for (std::size_t i = 0; i < text.size();) {
        if (count++ == max_characters) {
            cut = i;
            break;
        }
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
        } else {
            (void)common::decode_utf8(text, i);
        }
    }
    if (cut >= text.size()) {
        return;
    }
    while (inside_character(text, cut)) {
        cut = previous_start(text, cut);
    }
    std::size_t back = cut;
    for (std::size_t steps = 0; back > 0 && steps <= NEAR_SPACE; ++steps) {
        if (text[back - 1] == ' ') {
            cut = back - 1;
            break;
        }
        back = previous_start(text, back);
    }
    while (cut > 0 && text[cut - 1] == ' ') {
        --cut;
    }
    text.resize(cut);
    text.append(CUT_TEXT_END);
}

}  // namespace

std::string clean_spoken_text(std::string_view text, const CleanSpeech& options) {
    if (options.links == LinkSpeech::as_written && !options.collapse_repeats &&
        !options.custom_emoji_names && options.max_characters == 0) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() + 16);
    // Links are kept whole even when read as written: the other options must
    // not take "www" for a run or "https://a:b/" for an emoji.
    std::size_t pos = 0;
    for (const Span& link : find_links(text)) {
        clean_stretch(text.substr(pos, link.begin - pos), options, out);
        const std::string_view address = text.substr(link.begin, link.end - link.begin);
        switch (options.links) {
            case LinkSpeech::as_written:
                out.append(address);
                break;
            case LinkSpeech::word_link:
                out.append(LINK_WORD);
                break;
            case LinkSpeech::site_name:
                out.append(site_name(address));
                break;
        }
        pos = link.end;
    }
    clean_stretch(text.substr(pos), options, out);
    collapse_spaces(out);
    if (options.max_characters > 0) {
        limit_length(out, options.max_characters);
    }
    return out;
}

std::string SpokenLineMaker::line_for(const chat_client::ChatMessage& message,
                                      const CleanSpeech& options) {
    std::string body;
    if (options.links == LinkSpeech::as_written && !options.collapse_repeats &&
        !options.custom_emoji_names && options.max_characters == 0) {
        body = chat_client::format_chat_body(message);
    } else {
        chat_client::ChatMessage cleaned;
        cleaned.kind = message.kind;
        cleaned.amount = message.amount;
        cleaned.text = clean_spoken_text(message.text, options);
        body = chat_client::format_chat_body(cleaned);
    }

    if (message.author.empty() && chat_client::is_authorless_kind(message.kind)) {
        // A line without an author (a raid, a poll) ends a run of one
        // author's lines: the next one names its author again.
        _last_author.reset();
        return body;
    }
    const std::string& key =
        message.author_channel_id.empty() ? message.author : message.author_channel_id;
    bool say_name = true;
    switch (options.names) {
        case NameSpeech::name_and_message:
            break;
        case NameSpeech::message_only:
            say_name = false;
            break;
        case NameSpeech::name_when_changed:
            say_name = !_last_author || *_last_author != key;
            break;
    }
    if (!_last_author || *_last_author != key) {
        _last_author = key;
    }
    if (!say_name) {
        return body;
    }
    const std::string author =
        common::single_line_text(message.author, chat_client::MAX_AUTHOR_CHARACTERS);
    std::string line = author.empty() ? std::string("Unknown") : author;
    return line.append(": ").append(body);
}

void SpokenLineMaker::forget_last_author() noexcept {
    _last_author.reset();
}

}  // namespace orlune::reading
