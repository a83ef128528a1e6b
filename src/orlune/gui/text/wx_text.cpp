// SPDX-License-Identifier: MIT
#include "orlune/gui/text/wx_text.h"

#include "orlune/common/text.h"

namespace orlune::gui {

wxString to_wx(std::string_view utf8) {
    if (common::is_valid_utf8(utf8)) {
        return wxString::FromUTF8(utf8.data(), utf8.size());
    }
    // wxString::FromUTF8 gives an empty string for malformed input; repair it
    // first so that the readable part survives.
    std::string repaired;
    repaired.reserve(utf8.size() + 8);
    for (std::size_t pos = 0; pos < utf8.size();) {
        common::append_utf8(repaired, common::decode_utf8(utf8, pos));
    }
    return wxString::FromUTF8(repaired.data(), repaired.size());
}

std::string from_wx(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

}  // namespace orlune::gui
