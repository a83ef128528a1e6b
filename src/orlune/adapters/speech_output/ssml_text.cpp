// SPDX-License-Identifier: MIT
#include "orlune/adapters/speech_output/ssml_text.h"

#include <charconv>

namespace orlune::adapters {

namespace {

// Builds SSML in one pass over the bytes of a text, and reads the names of its marks back.
// marked_ssml writes "o" and a byte offset where a word begins, mark_offset turns such a name into
// the offset again, so both must agree on its form.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void append_mark(std::string& ssml, std::size_t offset) {
    ssml += "<mark name=\"o";
    ssml += std::to_string(offset);
    ssml += "\"/>";
}

void append_escaped(std::string& ssml, char c) {
    switch (c) {
        case '&':
            ssml += "&amp;";
            break;
        case '<':
            ssml += "&lt;";
            break;
        case '>':
            ssml += "&gt;";
            break;
        case '"':
            ssml += "&quot;";
            break;
        case '\'':
            ssml += "&apos;";
            break;
        default:
            // XML allows no other control character, even escaped: a space
            // keeps the words apart.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                ssml += ' ';
            } else {
                // UTF-8 bytes from 0x80 up arrive here because of the unsigned cast; as signed
                // chars they would be negative and become spaces.
                ssml += c;
            }
    }
}

}  // namespace

std::string marked_ssml(std::string_view text, std::chrono::milliseconds quiet) {
    std::string ssml = "<speak>";
    ssml.reserve(text.size() * 2 + 32);
    if (quiet.count() > 0) {
        ssml += "<break time=\"" + std::to_string(quiet.count()) + "ms\"/>";
    }
    bool in_word = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only the first byte of a word gets a mark: "Hi you" has o0 and o3, then o6 at its end.
        if (!is_space(c) && !in_word) {
            append_mark(ssml, i);
        }
        in_word = !is_space(c);
        append_escaped(ssml, c);
    }
    append_mark(ssml, text.size());
    ssml += "</speak>";
    return ssml;
}

std::optional<std::size_t> mark_offset(std::string_view name) {
    if (name.size() < 2 || name.front() != 'o') {
        return std::nullopt;
    }
    std::size_t offset = 0;
    const char* end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(name.data() + 1, end, offset);
    // The digits must reach the end of the name, so "o12x" gives nothing.
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return offset;
}

}  // namespace orlune::adapters
