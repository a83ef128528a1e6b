// SPDX-License-Identifier: MIT
#include "orlune/common/text.h"

#include <gtest/gtest.h>

namespace orlune::common {
namespace {

TEST(Text, TrimRemovesAsciiWhiteSpaceAtBothEndsOnly) {
    EXPECT_EQ(trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim(""), "");
}

TEST(Text, LowerAsciiLeavesOtherBytesAlone) {
    EXPECT_EQ(to_lower_ascii("AbC-\xC3\x89"), "abc-\xC3\x89");
}

TEST(Text, Utf8ValidationRejectsMalformedSequences) {
    struct Case {
        const char* bytes;
        bool valid;
    };
    const Case cases[] = {
        {"plain", true},
        {"\xC3\xA9", true},           // é
        {"\xF0\x9F\x98\x80", true},   // U+1F600
        {"\xEF\xBF\xBD", true},       // a genuine U+FFFD
        {"\xC3", false},              // truncated
        {"\xC0\xAF", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong, three bytes
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xFF", false},
        {"a\x80z", false},  // stray continuation byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
    }
}

TEST(Text, PercentDecodingReplacesOnlyWellFormedEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"%41nna", "Anna"}, {"s%40cret%3a", "s@cret:"}, {"an%20na", "an na"}, {"%zz%4", "%zz%4"},
        {"%%41", "%A"},     {"100%", "100%"},
    };
    for (const auto& [text, decoded] : cases) {
        EXPECT_EQ(percent_decode(text), decoded) << text;
    }
}

TEST(Text, DecodeAndAppendRoundTrip) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        append_utf8(out, decode_utf8(text, pos));
    }
    EXPECT_EQ(out, text);
}

}  // namespace
}  // namespace orlune::common
