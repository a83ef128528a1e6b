// SPDX-License-Identifier: MIT
#include "orlune/common/json_text.h"

#include <gtest/gtest.h>

namespace orlune::common {
namespace {

TEST(JsonText, EscapesEverythingOutsidePrintableAsciiOrKeepsItAsUtf8) {
    struct Case {
        std::string text;
        std::string ascii;
        std::string utf8;
    };
    const Case cases[] = {
        {"", R"("")", R"("")"},
        {"plain ~ text/with solidus", R"("plain ~ text/with solidus")",
         R"("plain ~ text/with solidus")"},
        {"quote \" backslash \\", R"("quote \" backslash \\")", R"("quote \" backslash \\")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
        {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")", "\"\\u0001\\u001f\x7f\""},
        {std::string("nul\0", 4), R"("nul\u0000")", R"("nul\u0000")"},
        {"caf\xC3\xA9", R"("caf\u00e9")", "\"caf\xC3\xA9\""},
        {"\xE2\x82\xAC", R"("\u20ac")", "\"\xE2\x82\xAC\""},
        {"\xF0\x9F\x98\x80", R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
        {"bad\xFF", R"("bad\ufffd")", "\"bad\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_string(c.text), c.ascii);
        EXPECT_EQ(json_string(c.text, JsonCharacters::utf8), c.utf8);
    }
}

}  // namespace
}  // namespace orlune::common
