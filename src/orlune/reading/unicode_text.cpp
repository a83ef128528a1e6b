// SPDX-License-Identifier: MIT
#include "orlune/reading/unicode_text.h"

#include "orlune/common/text.h"

namespace orlune::reading {

namespace {

// Classifies single code points by sorted range tables and, on top of that, finds where a visible
// character ends and folds case. grapheme_end walks the UTF-8 text by byte offset, decoding one
// code point ahead and moving on only when that code point belongs to the character. fold_text
// passes the code points beyond ASCII through fold_case one at a time. Both ends of a range are
// included, and nothing is remembered between calls.
struct Range {
    char32_t first;
    char32_t last;
};

// A binary search: the ranges are in ascending order and do not overlap.
template <std::size_t N>
constexpr bool in_ranges(const Range (&ranges)[N], char32_t c) noexcept {
    // The candidates left are the half-open span from low to high. A code point in a gap, such as
    // U+00D7 between the ranges ending at U+00D6 and starting at U+00D8, empties the span and is
    // in no range.
    std::size_t low = 0;
    std::size_t high = N;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (c > ranges[middle].last) {
            low = middle + 1;
        } else if (c < ranges[middle].first) {
            high = middle;
        } else {
            return true;
        }
    }
    return false;
}

// A new range must go in at its sorted place, or the binary search misses entries. grapheme_end
// reads this table too, to decide what a virama joins.
constexpr Range WORD_RANGES[] = {
    {U'0', U'9'},     {U'A', U'Z'},       {U'a', U'z'},     {0x00AA, 0x00AA}, {0x00B5, 0x00B5},
    {0x00BA, 0x00BA}, {0x00C0, 0x00D6},   {0x00D8, 0x00F6}, {0x00F8, 0x02AF}, {0x0300, 0x036F},
    {0x0370, 0x0373}, {0x0376, 0x0377},   {0x037B, 0x037D}, {0x0386, 0x0386}, {0x0388, 0x03FF},
    {0x0400, 0x0481}, {0x0483, 0x052F},   {0x0531, 0x0556}, {0x0560, 0x0588}, {0x0591, 0x05BD},
    {0x05BF, 0x05BF}, {0x05C1, 0x05C2},   {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x05D0, 0x05EA},
    {0x05EF, 0x05F2}, {0x0610, 0x061A},   {0x0620, 0x0669}, {0x066E, 0x06D3}, {0x06D5, 0x06DC},
    {0x06DF, 0x06E8}, {0x06EA, 0x06FC},   {0x06FF, 0x06FF}, {0x0700, 0x074F}, {0x0750, 0x07B1},
    {0x0900, 0x0963}, {0x0966, 0x096F},   {0x0971, 0x0DFF}, {0x0E01, 0x0E3A}, {0x0E40, 0x0E4E},
    {0x0E50, 0x0E59}, {0x0E81, 0x0EDF},   {0x0F00, 0x0FFF}, {0x1000, 0x109F}, {0x10A0, 0x10FF},
    {0x1100, 0x11FF}, {0x1780, 0x17FF},   {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x1E00, 0x1FFF},
    {0x20D0, 0x20FF}, {0x2C00, 0x2DFF},   {0x3005, 0x3007}, {0x3041, 0x309F}, {0x30A1, 0x30FF},
    {0x3131, 0x318E}, {0x3400, 0x4DBF},   {0x4E00, 0x9FFF}, {0xA640, 0xA69F}, {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF}, {0xFE20, 0xFE2F},   {0xFF10, 0xFF19}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
    {0xFF66, 0xFF9F}, {0x20000, 0x323AF},
};

// Hangul syllables (U+AC00 to U+D7A3) are in WORD_RANGES but not here, since Korean puts spaces
// between words.
constexpr Range UNSPACED_RANGES[] = {
    {0x0E00, 0x0EFF}, {0x1000, 0x109F}, {0x1780, 0x17FF},   {0x3005, 0x3007},
    {0x3041, 0x309F}, {0x30A1, 0x30FF}, {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xF900, 0xFAFF}, {0xFF66, 0xFF9F}, {0x20000, 0x323AF},
};

// The lowest entry is U+0300, and both the guard in is_extending and the ASCII shortcut in
// grapheme_end rely on that. The joiner U+200D is not listed because it also takes in the
// character after it, which grapheme_end handles itself.
constexpr Range EXTENDING_RANGES[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF},   {0x05C1, 0x05C2},
    {0x05C4, 0x05C5},   {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F},   {0x0670, 0x0670},
    {0x06D6, 0x06DC},   {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED},   {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},   {0x20D0, 0x20FF},
    {0x3099, 0x309A},   {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0x1F3FB, 0x1F3FF}, {0xE0020, 0xE007F},
    {0xE0100, 0xE01EF},
};

constexpr char32_t ZERO_WIDTH_JOINER = 0x200D;

constexpr bool is_regional_indicator(char32_t c) noexcept {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// The nine Indic blocks from Devanagari to Malayalam share one layout: the
// signs, vowel signs and viramas sit at the same offsets in each.
constexpr bool is_indic_mark(char32_t c) noexcept {
    if (c < 0x0900 || c > 0x0D7F) {
        return false;
    }
    // Each block is 0x80 long, so the low seven bits give the place in it: U+093F and U+09BF both
    // give 0x3F, a vowel sign, while U+0915 gives 0x15, a letter. Offsets 0x3D and 0x50 are left
    // out as they stand on their own.
    const char32_t offset = c & 0x7F;
    return offset <= 0x03 || (offset >= 0x3A && offset <= 0x3C) ||
           (offset >= 0x3E && offset <= 0x4F) || (offset >= 0x51 && offset <= 0x57) ||
           offset == 0x62 || offset == 0x63;
}

constexpr bool is_indic_virama(char32_t c) noexcept {
    // U+094D and U+09CD both have offset 0x4D. is_indic_mark covers that offset as well, so a
    // virama first extends the letter before it.
    return c >= 0x0900 && c <= 0x0D7F && (c & 0x7F) == 0x4D;
}

// Pairs of capital and small letters at even and odd code points.
constexpr char32_t fold_even_pair(char32_t c) noexcept {
    // U+0100 becomes U+0101, and U+0101 stays. Right only where each capital is even and its small
    // letter comes next.
    return c % 2 == 0 ? c + 1 : c;
}
constexpr char32_t fold_odd_pair(char32_t c) noexcept {
    return c % 2 == 1 ? c + 1 : c;
}

char32_t peek(std::string_view text, std::size_t pos, std::size_t& next) noexcept {
    // decode_utf8 moves the position it is given, so it gets a copy: the caller's pos stays put
    // until it accepts the code point.
    next = pos;
    return common::decode_utf8(text, next);
}

}  // namespace

bool is_word_character(char32_t c) noexcept {
    return in_ranges(WORD_RANGES, c);
}

bool is_unspaced_script(char32_t c) noexcept {
    return in_ranges(UNSPACED_RANGES, c);
}

bool is_extending(char32_t c) noexcept {
    return c >= 0x0300 && (in_ranges(EXTENDING_RANGES, c) || is_indic_mark(c));
}

std::size_t grapheme_end(std::string_view text, std::size_t pos) noexcept {
    char32_t first = 0;
    return grapheme_end(text, pos, first);
}

std::size_t grapheme_end(std::string_view text, std::size_t pos, char32_t& first) noexcept {
    if (pos >= text.size()) {
        first = 0;
        return text.size();
    }
    // The common case, quickly: an ASCII character before one that cannot
    // extend it (every extending code point is U+0300 or above, whose UTF-8
    // starts at byte 0xCC; the joiner starts at 0xE2).
    if (static_cast<unsigned char>(text[pos]) < 0x80 &&
        (pos + 1 >= text.size() || static_cast<unsigned char>(text[pos + 1]) < 0xCC)) {
        first = static_cast<unsigned char>(text[pos]);
        return pos + 1;
    }
    std::size_t next = pos;
    first = peek(text, pos, next);
    pos = next;
    // One pair at most is taken here, and the loop below does not accept an indicator by itself,
    // so four in a row end as two flags.
    if (is_regional_indicator(first) && pos < text.size() &&
        is_regional_indicator(peek(text, pos, next))) {
        pos = next;
    }
    // Kept for the virama test, which depends on the code point just before c.
    char32_t previous = first;
    while (pos < text.size()) {
        const char32_t c = peek(text, pos, next);
        if (c == ZERO_WIDTH_JOINER) {
            // The joiner makes the next character part of this one (emoji
            // sequences such as a family).
            pos = next;
            // A text that ends in a joiner keeps it as part of the last character.
            if (pos >= text.size()) {
                break;
            }
            // Taken whatever it is; its skin tone or a further joiner is picked up by the next
            // rounds. Three four-byte emoji with two three-byte joiners thus end 18 bytes after
            // the start.
            previous = peek(text, pos, next);
            // For U+0915 U+094D U+0937 the virama extends the first letter and becomes previous,
            // so the second letter is taken too: one character of nine bytes. A letter after that
            // ends it, as previous is then no virama.
            pos = next;
        } else if (is_extending(c) || (is_indic_virama(previous) && is_word_character(c))) {
            // A virama joins the next consonant into one conjunct.
            previous = c;
            pos = next;
        } else {
            break;
        }
    }
    return pos;
}

char32_t fold_case(char32_t c) noexcept {
    if (c < 0x80) {
        return c >= U'A' && c <= U'Z' ? c + 32 : c;
    }
    // U+00D7 is the multiplication sign in the middle of the capitals and has no small form.
    if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) {
        return c + 32;
    }
    // Must come before the paired range below, where U+00E4, already small, would turn into
    // U+00E5.
    if (c < 0x0100) {
        return c;
    }
    if (c <= 0x017F) {
        // These stand outside the pairs and are settled first: fold_even_pair would turn U+0138
        // into U+0139 and U+0178 into U+0179, both unrelated letters.
        switch (c) {
            case 0x0130:
                return U'i';
            case 0x0131:
            case 0x0138:
            case 0x0149:
                return c;
            case 0x0178:
                return 0x00FF;
            case 0x017F:
                return U's';
            default:
                break;
        }
        // The unpaired letters shift the parity, so in these two runs the capitals are odd: U+0139
        // goes to U+013A.
        if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E)) {
            return fold_odd_pair(c);
        }
        return fold_even_pair(c);
    }
    if (c >= 0x01CD && c <= 0x01DC) {
        return fold_odd_pair(c);
    }
    if ((c >= 0x01DE && c <= 0x01EF) || (c >= 0x01F8 && c <= 0x021F) ||
        (c >= 0x0222 && c <= 0x0233)) {
        return fold_even_pair(c);
    }
    if (c >= 0x0370 && c <= 0x03FF) {
        if (c == 0x0386)
            return 0x03AC;
        // The accented capitals lie at other distances than the plain ones: U+0388 + 37 is U+03AD,
        // and U+038E + 63 below is U+03CD.
        if (c >= 0x0388 && c <= 0x038A)
            return c + 37;
        if (c == 0x038C)
            return 0x03CC;
        if (c == 0x038E || c == 0x038F)
            return c + 63;
        if ((c >= 0x0391 && c <= 0x03A1) || (c >= 0x03A3 && c <= 0x03AB))
            return c + 32;
        if (c == 0x03C2)
            return 0x03C3;  // final sigma
        return c;
    }
    if (c >= 0x0400 && c <= 0x052F) {
        // U+0401 + 80 is U+0451, whereas the basic letters after these are 32 apart.
        if (c <= 0x040F)
            return c + 80;
        if (c <= 0x042F)
            return c + 32;
        if ((c >= 0x0460 && c <= 0x0481) || (c >= 0x048A && c <= 0x04BF) ||
            (c >= 0x04D0 && c <= 0x052F))
            return fold_even_pair(c);
        // The small form sits at the end of the run, which leaves the pairs between them with odd
        // capitals.
        if (c == 0x04C0)
            return 0x04CF;
        if (c >= 0x04C1 && c <= 0x04CE)
            return fold_odd_pair(c);
        return c;
    }
    if (c >= 0x0531 && c <= 0x0556) {
        return c + 48;
    }
    if (c >= 0x10A0 && c <= 0x10C5) {
        return c + 7264;  // Georgian capitals to their small letters
    }
    if (c >= 0x1E00 && c <= 0x1EFF) {
        if (c == 0x1E9E)
            return 0x00DF;
        // U+1E96 to U+1E9F are not pairs, so they are kept from fold_even_pair.
        if (c <= 0x1E95 || c >= 0x1EA0)
            return fold_even_pair(c);
        return c;
    }
    if (c >= 0xFF21 && c <= 0xFF3A) {
        return c + 32;
    }
    return c;
}

std::string fold_text(std::string_view text) {
    std::string out;
    // Only a first guess: folding can change the length, as U+0130 takes two bytes and its "i"
    // one. Offsets into the result need not fit the source.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        // In UTF-8 a byte below 0x80 is always a whole character, so it needs no decoding.
        if (byte < 0x80) {
            out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : text[pos]);
            ++pos;
            continue;
        }
        common::append_utf8(out, fold_case(common::decode_utf8(text, pos)));
    }
    return out;
}

}  // namespace orlune::reading
