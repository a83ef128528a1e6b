// SPDX-License-Identifier: MIT
#include "orlune/session/activity_log.h"

namespace orlune::session {

namespace {

// CR LF and lone CR become LF, then every LF becomes CR LF.
std::string normalize_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // Skipping the LF of a pair makes it one break: "a\r\nb\rc" becomes "a\r\nb\r\nc".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string ActivityLog::append(std::string_view text) {
    std::string added = normalize_line_breaks(text);
    // The stored text and the returned piece grow by the same bytes, so a window that appends the
    // result stays equal to text().
    _text += added;
    return added;
}

std::string ActivityLog::append_system_message(std::string_view source, std::string_view message) {
    std::string line = "[";
    line.append(source).append("] ").append(message).append("\n");
    // Going through append turns the final LF, and breaks inside the message, into CR LF.
    return append(line);
}

}  // namespace orlune::session
