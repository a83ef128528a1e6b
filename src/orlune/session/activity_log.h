// SPDX-License-Identifier: MIT
#pragma once

// The activity log's text: every line the user can read back, as UTF-8 with
// every line ending in CR LF. The window shows exactly this text.
//
// Threads: UI thread only.

#include <string>
#include <string_view>

namespace orlune::session {

class ActivityLog {
public:
    // Adds `text` (any line breaks: CR LF, LF or a lone CR, each becoming CR LF)
    // and returns the text as added, for the window to append.
    std::string append(std::string_view text);
    // Adds "[source] message" as one line and returns it as added.
    std::string append_system_message(std::string_view source, std::string_view message);
    void clear() { _text.clear(); }

    const std::string& text() const { return _text; }
    bool empty() const { return _text.empty(); }

private:
    std::string _text;
};

}  // namespace orlune::session
