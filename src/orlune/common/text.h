#pragma once

// Small text helpers shared by every subsystem. All text in the core is UTF-8
// in std::string; this is the one place that decides what "white space" and
// "valid UTF-8" mean.

#include <string>
#include <string_view>

namespace orlune::common {

// True for the ASCII white space characters: space, tab, LF, VT, FF and CR.
bool is_ascii_space(char c) noexcept;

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
