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
        const std::size_t begin = text.find_first_not_of(' ', pos);
        if (begin == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(text.find(' ', begin), text.size());
        std::size_t first = begin;
        std::size_t last = end;
        while (first < last && LINK_OPENERS.find(text[first]) != std::string_view::npos) {
            ++first;
        }
        while (last > first && LINK_CLOSERS.find(text[last - 1]) != std::string_view::npos) {
            --last;
        }
        if (first < last && is_link(text.substr(first, last - first))) {
            links.push_back({first, last});
        }
        pos = end;
    }
    return links;
}

// `pause`: punctuation that speech takes as a pause or a line ("....", "~~~",
// "-----"); a run of it is no run to count.
enum class UnitKind : std::uint8_t { space, letter, digit, pause, symbol, custom_emoji };

// One visible character, a space or a custom emoji of a stretch of text.
struct Unit {
    std::uint32_t begin;
    std::uint32_t end;
    UnitKind kind;
};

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

void split_units(std::string_view text, bool custom_emoji, std::vector<Unit>& units) {
    units.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto begin = static_cast<std::uint32_t>(pos);
        if (text[pos] == ' ') {
            units.push_back({begin, begin + 1, UnitKind::space});
            ++pos;
            continue;
        }
        if (custom_emoji && text[pos] == ':') {
            if (const std::size_t end = custom_emoji_end(text, pos); end != 0) {
                units.push_back({begin, static_cast<std::uint32_t>(end), UnitKind::custom_emoji});
                pos = end;
                continue;
            }
        }
        std::size_t next = pos;
        const char32_t first = common::decode_utf8(text, next);
        const std::size_t end = grapheme_end(text, pos);
        const UnitKind kind = is_digit(first)            ? UnitKind::digit
                              : is_word_character(first) ? UnitKind::letter
                              : is_pause_mark(first)     ? UnitKind::pause
                                                         : UnitKind::symbol;
        units.push_back({begin, static_cast<std::uint32_t>(end), kind});
        pos = end;
    }
}

bool is_word_unit(const Unit& unit) noexcept {
    return unit.kind == UnitKind::letter || unit.kind == UnitKind::digit;
}

// Custom emoji names and runs of one character, for a stretch without links.
void clean_stretch(std::string_view text, const CleanSpeech& options, std::vector<Unit>& units,
                   std::string& out) {
    split_units(text, options.custom_emoji_names, units);
    const auto unit_text = [&](const Unit& unit) {
        return text.substr(unit.begin, unit.end - unit.begin);
    };
    const auto append_unit = [&](const Unit& unit) {
        if (unit.kind == UnitKind::custom_emoji) {
            out.push_back(' ');
            append_emoji_name(out, unit_text(unit));
            out.push_back(' ');
        } else {
            out.append(unit_text(unit));
        }
    };
    const std::size_t n = units.size();
    std::size_t i = 0;
    while (i < n) {
        const Unit& unit = units[i];
        if (options.collapse_repeats && unit.kind != UnitKind::space &&
            unit.kind != UnitKind::digit && unit.kind != UnitKind::pause) {
            const std::string_view same = unit_text(unit);
            const bool across_spaces = unit.kind != UnitKind::letter;
            int count = 1;
            std::size_t last = i;
            std::size_t k = i + 1;
            while (k < n) {
                std::size_t candidate = k;
                while (across_spaces && candidate < n && units[candidate].kind == UnitKind::space) {
                    ++candidate;
                }
                if (candidate >= n || unit_text(units[candidate]) != same) {
                    break;
                }
                ++count;
                last = candidate;
                k = candidate + 1;
            }
            const bool whole_word = unit.kind != UnitKind::letter ||
                                    ((i == 0 || !is_word_unit(units[i - 1])) &&
                                     (last + 1 >= n || !is_word_unit(units[last + 1])));
            if (count >= MIN_RUN && whole_word) {
                out.push_back(' ');
                append_unit(unit);
                out.append(" ").append(std::to_string(count)).append(" times ");
                i = last + 1;
                continue;
            }
        }
        append_unit(unit);
        ++i;
    }
}

// One space between words, none at either end.
std::string collapse_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending = false;
    for (const char c : text) {
        if (c == ' ') {
            pending = !out.empty();
            continue;
        }
        if (pending) {
            out.push_back(' ');
            pending = false;
        }
        out.push_back(c);
    }
    return out;
}

// At most `max_characters` code points, cut between visible characters, at a
// space when one is near, then CUT_TEXT_END.
void limit_length(std::string& text, std::size_t max_characters) {
    std::size_t count = 0;
    std::size_t pos = 0;
    std::size_t space_at = std::string::npos;
    std::size_t space_count = 0;
    while (pos < text.size()) {
        const std::size_t end = grapheme_end(text, pos);
        std::size_t code_points = 0;
        for (std::size_t at = pos; at < end;) {
            (void)common::decode_utf8(text, at);
            ++code_points;
        }
        if (count + code_points > max_characters) {
            break;
        }
        if (text[pos] == ' ') {
            space_at = pos;
            space_count = count;
        }
        count += code_points;
        pos = end;
    }
    if (pos >= text.size()) {
        return;
    }
    std::size_t cut = pos;
    if (space_at != std::string::npos && count - space_count <= NEAR_SPACE) {
        cut = space_at;
    }
    while (cut > 0 && text[cut - 1] == ' ') {
        --cut;
    }
    text.resize(cut);
    text.append(CUT_TEXT_END);
}

}  // namespace

std::string clean_spoken_text(std::string_view raw, const CleanSpeech& options) {
    const bool links = options.links != LinkSpeech::as_written;
    if (!links && !options.collapse_repeats && !options.custom_emoji_names &&
        options.max_characters == 0) {
        return std::string(raw);
    }
    // No cut here: the line's own limit applies later, as in the log.
    const std::string text = common::single_line_text(raw, raw.size() + 1);
    std::string out;
    out.reserve(text.size() + 16);
    if (options.collapse_repeats || options.custom_emoji_names || links) {
        // Links are kept whole even when read as written: the other options
        // must not take "www" for a run or "https://a:b/" for an emoji.
        std::vector<Unit> units;
        units.reserve(text.size());
        std::size_t pos = 0;
        const std::string_view view = text;
        for (const Span& link : find_links(view)) {
            clean_stretch(view.substr(pos, link.begin - pos), options, units, out);
            const std::string_view address = view.substr(link.begin, link.end - link.begin);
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
        clean_stretch(view.substr(pos), options, units, out);
        out = collapse_spaces(out);
    } else {
        out = text;
    }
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
