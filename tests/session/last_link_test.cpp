// SPDX-License-Identifier: MIT
#include "orlune/session/last_link.h"

#include <gtest/gtest.h>

#include <string>

namespace orlune::session {
namespace {

// Writes links with format_last_link and reads them back with parse_last_link, then checks that
// empty, malformed, blank, multi-line and overlong input yields nullopt.
TEST(LastLink, TheFileReadsBackAndAnythingElseOffersNothing) {
    for (const std::string& link : {std::string("https://www.youtube.com/@loopback"),
                                    std::string("https://www.youtube.com/@\xE5\xA7\xAB \"q\"\\")}) {
        EXPECT_EQ(parse_last_link(format_last_link(link)), link);
    }
    // Pins the exact bytes, since a round trip alone would pass for other layouts too.
    EXPECT_EQ(format_last_link("a\"b"), "{\n  \"last_link\": \"a\\\"b\"\n}\n");
    // One character past the limit, formatted by the real writer.
    const std::string too_long(MAX_LAST_LINK_CHARACTERS + 1, 'a');
    for (const std::string& text :
         {std::string(""), std::string("[]"), std::string("{\"last_link\": 5}"),
          std::string("{\"last_link\": \"  \"}"), std::string("{\"last_link\": \"a\\nb\"}"),
          std::string("{\"other\": \"x\"}"), std::string("{\"last_link\": \"x\""),
          format_last_link(too_long)}) {
        EXPECT_EQ(parse_last_link(text), std::nullopt) << text.substr(0, 60);
    }
}

}  // namespace
}  // namespace orlune::session
