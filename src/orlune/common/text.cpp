// SPDX-License-Identifier: MIT
#include "orlune/common/text.h"

#include <algorithm>

namespace orlune::common {

bool is_ascii_space(char c) noexcept {
    // No byte from 0x80 up matches, whether char is signed or not, so trimming cannot cut into a
    // multi-byte character.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_url_safe_base64(std::string_view text) noexcept {
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string_view trim_view(std::string_view text) noexcept {
    std::size_t begin = 0;
    std::size_t end = text.size();
    // Text of white space alone brings begin up to end; the second loop then does nothing and the
    // view is empty.
    while (begin < end && is_ascii_space(text[begin])) {
        ++begin;
    }
    while (end > begin && is_ascii_space(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::string trim(std::string_view text) {
    // The copy owns its bytes, so it may outlive the argument, which trim_view's result may not.
    return std::string(trim_view(text));
}

std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

int hex_digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a final "%4" is copied as it stands. The tests
        // for -1 also keep that value out of the sum below.
        if (text[i] == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
            hex_digit_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_digit_value(text[i + 1]) * 16 +
                                            hex_digit_value(text[i + 2])));
            // Together with the loop's own step this passes the whole escape. The decoded byte is
            // not examined again: "%2541" gives "%41", not "A".
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Length of the sequence a lead byte announces, or 0 for a byte that cannot
// start one.
std::size_t sequence_length(unsigned char lead) noexcept {
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could start only overlong forms, so decode_utf8 needs no overlong test for two
    // bytes.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

bool is_continuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

char32_t decode_utf8(std::string_view bytes, std::size_t& pos) noexcept {
    // The caller must keep pos below bytes.size(); this read is not checked.
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    const std::size_t length = sequence_length(lead);
    if (length == 1) {
        ++pos;
        return lead;
    }
    // A sequence cut off by the end of the text gives one U+FFFD per byte: E2 82 at the end gives
    // two.
    if (length == 0 || pos + length > bytes.size()) {
        ++pos;
        return REPLACEMENT;
    }
    // The shift leaves the lead byte's payload bits: 0x0F for three bytes. E2 82 AC starts as 2,
    // becomes 0x82 and then 0x20AC.
    char32_t code_point = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[pos + i]);
        if (!is_continuation(byte)) {
            // Only the lead byte is passed, so the byte that broke the sequence is decoded for
            // itself: C3 41 gives U+FFFD and then "A".
            ++pos;
            return REPLACEMENT;
        }
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    // Overlong three- and four-byte forms, surrogates and values past U+10FFFF.
    const bool overlong =
        (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    // The lead byte test alone does not settle the upper limit: F4 90 80 80 comes out as 0x110000
    // and is refused here.
    if (overlong || surrogate || code_point > 0x10FFFF) {
        ++pos;
        return REPLACEMENT;
    }
    pos += length;
    return code_point;
}

bool is_valid_utf8(std::string_view bytes) noexcept {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        const char32_t code_point = decode_utf8(bytes, pos);
        // A decoded U+FFFD is genuine only when it took its full three bytes.
        if (code_point == REPLACEMENT && pos - start != 3) {
            return false;
        }
    }
    return true;
}

void append_utf8(std::string& out, char32_t code_point) {
    // Replaced before the length is chosen, so the branches below see only values that UTF-8 can
    // encode.
    if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) {
        code_point = REPLACEMENT;
    }
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        // U+00E9 gives C3 (0xC0 | 3) and A9 (0x80 | 0x29).
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

}  // namespace orlune::common

namespace orlune::common {

namespace {

// What single_line_text does with a character: copy it, owe one space for it, or skip it without a
// trace.
enum class CharacterRule { keep, line_break, drop };

CharacterRule character_rule(char32_t c) noexcept {
    // Must come before the control test: tab, LF and NEL are controls as well, and dropping them
    // would run the words on either side together.
    if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x85 || c == 0x2028 ||
        c == 0x2029) {
        return CharacterRule::line_break;
    }
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    const bool bidi = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
                      c == 0x200F || c == 0x061C;
    const bool invisible = c == 0x200B || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF ||
                           c == 0x180E || (c >= 0xFFF9 && c <= 0xFFFB);
    return control || bidi || invisible ? CharacterRule::drop : CharacterRule::keep;
}

}  // namespace

std::string single_line_text(std::string_view text, std::size_t max_characters) {
    std::string out;
    // Four bytes is the longest encoding of a character, and the ellipsis takes three. This is
    // only a first estimate: an ill-formed byte grows to three, and the string then grows as
    // needed.
    out.reserve(std::min(text.size(), max_characters * 4 + 3));
    std::size_t kept = 0;
    bool pending_space = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = decode_utf8(text, pos);
        const CharacterRule rule = character_rule(c);
        if (rule == CharacterRule::line_break) {
            pending_space = kept > 0;  // a break at the start separates nothing
            continue;
        }
        if (rule == CharacterRule::drop) {
            // An owed space stays owed, so a line break, U+200B and another line break still give
            // one space.
            continue;
        }
        // The owed space counts together with the character after it. With a limit of 3, "ab", LF,
        // "c" stops at 2 + 1 and gives "ab…", with no space before the ellipsis. Only a character
        // to be kept gets this far, so text that just fills the limit gains no ellipsis from
        // breaks or dropped characters behind it.
        if (kept + (pending_space ? 1 : 0) >= max_characters) {
            out.append("\u2026");
            return out;
        }
        if (pending_space) {
            out.push_back(' ');
            ++kept;
            pending_space = false;
        }
        append_utf8(out, c);
        ++kept;
    }
    // A break at the very end leaves nothing to separate.
    return out;
}

}  // namespace orlune::common
