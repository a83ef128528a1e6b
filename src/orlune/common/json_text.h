#pragma once

// Writes JSON string literals in the one layout that Orlune's own files and
// messages use: pure ASCII, with every other character escaped.

#include <string>
#include <string_view>

namespace orlune::common {

// Appends `text` (UTF-8) to `out` as a quoted JSON string. Printable ASCII
// (space to tilde) stands as it is, except `"` and `\`, which get a backslash;
// the solidus is not escaped. Backspace, form feed, LF, CR and tab become \b,
// \f, \n, \r and \t; every other character becomes \u with four lower-case hex
// digits, and one beyond U+FFFF the two escapes of its UTF-16 surrogate pair.
// Bytes that are not valid UTF-8 are written as \ufffd.
void append_json_string(std::string& out, std::string_view text);

// The same, as a new string.
std::string json_string(std::string_view text);

}  // namespace orlune::common
