// SPDX-License-Identifier: MIT
#pragma once

// Small text helpers shared by every subsystem. All text in the core is UTF-8
// in std::string; this is the one place that decides what "white space" and
// "valid UTF-8" mean.

#include <string>
#include <string_view>

namespace orlune::common {

// True for the ASCII white space characters: space, tab, LF, VT, FF and CR.
bool is_ascii_space(char c) noexcept;

// True when every character is one of URL-safe base64's: A-Z, a-z, 0-9, "-"
// and "_" (the alphabet of YouTube's video and channel ids); true when empty.
bool is_url_safe_base64(std::string_view text) noexcept;

// The text without ASCII white space at either end.
std::string_view trim_view(std::string_view text) noexcept;
std::string trim(std::string_view text);

// The text with A-Z turned into a-z; every other byte unchanged.
std::string to_lower_ascii(std::string_view text);

// The value of one hexadecimal digit, or -1 for any other character.
int hex_digit_value(char c) noexcept;

// The text with every "%XX" (two hex digits) replaced by the byte XX; a "%"
// without two hex digits after it stays as it is.
std::string percent_decode(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes) noexcept;

// Decodes one code point starting at `pos` and advances `pos` past it. A byte
// that does not start a well-formed sequence yields U+FFFD and advances by one.
char32_t decode_utf8(std::string_view bytes, std::size_t& pos) noexcept;

// Appends the UTF-8 encoding of a code point (U+FFFD for surrogates and values
// above U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace orlune::common

namespace orlune::common {

// Text from outside made fit for one line of the activity log and for speech,
// so that what is shown and what is spoken are the same characters:
// - ill-formed UTF-8 becomes U+FFFD;
// - every line break (CR, LF, VT, FF, NEL, U+2028, U+2029) and tab becomes a
//   space, a run of them one space (none at either end), so that no text can
//   start a line of its own (one posing as a "[System]" line);
// - other control characters (C0, DEL, C1) are removed: a NUL ends the text
//   for the log's text control while speech goes on past it;
// - the explicit bidirectional formatting characters (embeddings, overrides,
//   isolates and the LRM, RLM and ALM marks) are removed: they could reorder
//   the rest of the line. Arabic and Hebrew still read right, as their own
//   letters give the direction;
// - invisible characters that only hide or split text (U+200B, U+2060 to
//   U+2064, U+FEFF, U+180E, U+FFF9 to U+FFFB) are removed; the zero-width
//   joiner and non-joiner stay, as emoji sequences and Persian and Indic
//   spellings need them;
// - at most `max_characters` code points are kept, then "…" (U+2026).
std::string single_line_text(std::string_view text, std::size_t max_characters);

}  // namespace orlune::common
