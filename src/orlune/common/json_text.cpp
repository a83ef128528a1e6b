// SPDX-License-Identifier: MIT
#include "orlune/common/json_text.h"

#include "orlune/common/text.h"

namespace orlune::common {

namespace {

void append_u_escape(std::string& out, unsigned value) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += "\\u";
    // Highest digit first, with leading zeros kept: 0x1F gives 0, 0, 1, f.
    for (int shift = 12; shift >= 0; shift -= 4) {
        out.push_back(HEX[(value >> shift) & 0xF]);
    }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text, JsonCharacters characters) {
    out.push_back('"');
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Moves pos on by at least one byte, so the loop ends on ill-formed input too.
        const char32_t c = decode_utf8(text, pos);
        switch (c) {
            case U'"':
                out += "\\\"";
                continue;
            case U'\\':
                out += "\\\\";
                continue;
            case U'\b':
                out += "\\b";
                continue;
            case U'\f':
                out += "\\f";
                continue;
            case U'\n':
                out += "\\n";
                continue;
            case U'\r':
                out += "\\r";
                continue;
            case U'\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (c >= 0x20 && c <= 0x7E) {
            out.push_back(static_cast<char>(c));
        } else if (c >= 0x7F && characters == JsonCharacters::utf8) {
            append_utf8(out, c);
        } else if (c <= 0xFFFF) {
            append_u_escape(out, static_cast<unsigned>(c));
        } else {
            const unsigned offset = static_cast<unsigned>(c) - 0x10000;
            append_u_escape(out, 0xD800 + (offset >> 10));
            append_u_escape(out, 0xDC00 + (offset & 0x3FF));
        }
    }
    out.push_back('"');
}

std::string json_string(std::string_view text, JsonCharacters characters) {
    std::string out;
    out.reserve(text.size() + 2);
    append_json_string(out, text, characters);
    return out;
}

}  // namespace orlune::common
