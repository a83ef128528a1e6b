// SPDX-License-Identifier: MIT
#pragma once

// The one crossing between the core's UTF-8 std::string and wxString.

#include <wx/string.h>

#include <string>
#include <string_view>

namespace orlune::gui {

// The text as a wxString. Bytes that are not well-formed UTF-8 each become
// U+FFFD, so text from outside never turns into an empty string. Any thread.
wxString to_wx(std::string_view utf8);

// The wxString as UTF-8. Any thread.
std::string from_wx(const wxString& text);

}  // namespace orlune::gui
