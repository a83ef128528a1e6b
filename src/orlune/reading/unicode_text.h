// SPDX-License-Identifier: MIT
#pragma once

// The little of Unicode that reading needs, for the scripts chat is written
// in: what belongs to a word, where one visible character (an emoji with its
// skin tone, a letter with its accents) ends, and a simple case fold. Tables
// cover the common scripts, not every code point: a character outside them
// counts as a symbol and folds to itself, which errs on the side of reading a
// line rather than hiding it. Pure functions, any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace orlune::reading {

// Letters, digits and combining marks of the common scripts (Latin, Greek,
// Cyrillic, Armenian, Hebrew, Arabic, the Indic scripts, Thai, Georgian,
// Hangul, kana, CJK ideographs and the full-width forms).
bool is_word_character(char32_t c) noexcept;

// Characters of scripts written without spaces between words (CJK
// ideographs, kana, Thai, Lao, Khmer, Myanmar): there, a word has no visible
// boundary.
bool is_unspaced_script(char32_t c) noexcept;

// True for a code point that extends the character before it instead of
// starting one: combining marks, variation selectors, skin tones, emoji tags
// and the dependent vowel signs of the Indic and Thai scripts.
bool is_extending(char32_t c) noexcept;

// The end of the visible character (grapheme cluster) that starts at `pos`:
// a code point with its extending ones, a pair of regional indicators (a
// flag), and emoji joined by U+200D ZERO WIDTH JOINER.
std::size_t grapheme_end(std::string_view text, std::size_t pos) noexcept;
// The same, also giving the character's first code point.
std::size_t grapheme_end(std::string_view text, std::size_t pos, char32_t& first) noexcept;

// The simple case fold of one code point (A to a, Ä to ä, Σ and ς to σ, Ж to
// ж, İ to i, ẞ to ß...).
char32_t fold_case(char32_t c) noexcept;

// The text with every code point folded; ill-formed UTF-8 becomes U+FFFD.
std::string fold_text(std::string_view text);

}  // namespace orlune::reading
