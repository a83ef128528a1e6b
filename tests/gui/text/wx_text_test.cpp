// SPDX-License-Identifier: MIT
#include "orlune/gui/text/wx_text.h"

#include <gtest/gtest.h>

#include <string>

namespace orlune::gui {
namespace {

// Sends UTF-8 through wxString and back: valid text and an embedded NUL survive, while each
// undecodable byte becomes one U+FFFD, so a character cut after two bytes gives two.
TEST(WxText, Utf8CrossesIntoWxStringAndBackUnchangedOrWithEachBadByteReplaced) {
    struct Case {
        std::string utf8;
        std::string back;
    };
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"Zoë 🎉 чат", "Zoë 🎉 чат"},
        {"bad \xff byte", "bad \xef\xbf\xbd byte"},
        {"cut \xe2\x82", "cut \xef\xbf\xbd\xef\xbf\xbd"},
        {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(from_wx(to_wx(c.utf8)), c.back);
    }
    // Counts characters, not bytes: four bytes of UTF-8 become three.
    EXPECT_EQ(to_wx("Zoë").length(), 3u);
}

}  // namespace
}  // namespace orlune::gui
