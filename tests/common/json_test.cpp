// SPDX-License-Identifier: MIT
#include "orlune/common/json.h"

#include <gtest/gtest.h>

namespace orlune::common {
namespace {

// An object whose value under "a" is nested so that the whole document has
// `depth` levels.
std::string nested(std::size_t depth) {
    return R"({"a": )" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

TEST(Json, OnlyAWholeValidDocumentIsAcceptedAndAnObjectOnlyWhereOneIsAsked) {
    struct Case {
        std::string bytes;
        bool valid;
        bool object;
    };
    const Case cases[] = {
        {R"({"a": 1})", true, true},
        {"  {\"a\": [1, {\"b\": null}]} \n", true, true},
        {"[]", true, false},
        {"5", true, false},
        {"-0.5e3 ", true, false},
        {R"("text")", true, false},
        {"null", true, false},
        {"true", true, false},
        {"123456789012345678901234567890", true, false},
        {"", false, false},
        {"  ", false, false},
        {"\xEF\xBB\xBF{}", false, false},
        {"{\"a\": \"\xFF\"}", false, false},
        {"\"\xFF\"", false, false},
        {"{\"a\": \"\xC3\xA9\"}", true, true},
        {R"({"a": 1} x)", false, false},
        {R"({"a": 1}})", false, false},
        {R"({"a": 1}{})", false, false},
        {"5 x", false, false},
        {"5\f", false, false},
        {" \t5\r\n", true, false},
        {"5 6", false, false},
        {R"("a" "b")", false, false},
        {"[1] 2", false, false},
        {"nul", false, false},
        {R"({"a": 1,})", false, false},
        {R"({"a": 1, "b": tru})", false, false},
        {R"({"a": 1, "b": [1, 2})", false, false},
        {R"({"a": 01})", false, false},
        {"01", false, false},
        {R"({"a": 1.})", false, false},
        {R"({"a": -})", false, false},
        {R"({"a": "\x"})", false, false},
        {R"({"a": 1e400, "b": 1})", true, true},
        {nested(1024), true, true},
        {nested(1025), false, false},
        {nested(200000), false, false},
        {std::string(1024, '[') + std::string(1024, ']'), true, false},
        {std::string(1025, '[') + std::string(1025, ']'), false, false},
    };
    for (const Case& c : cases) {
        const std::string shown = c.bytes.substr(0, 80);
        EXPECT_EQ(parse_json(c.bytes).has_value(), c.valid) << shown;
        EXPECT_EQ(parse_json_object(c.bytes).has_value(), c.object) << shown;
    }
}

TEST(Json, ValuesKeepTheirLiteralsAndWriteBackAsCompactAscii) {
    const auto value = parse_json(
        R"( {"n": [1E2, -0, 0.10, 123456789012345678901234567890], "s": "caf\u00e9 \ud83d\ude00",
             "o": {"k": null, "k": true}, "e": [], "f": {}} )");
    ASSERT_TRUE(value);
    EXPECT_EQ(to_compact_json(*value),
              R"({"n":[1E2,-0,0.10,123456789012345678901234567890],"s":"caf\u00e9 \ud83d\ude00",)"
              R"("o":{"k":null,"k":true},"e":[],"f":{}})");
    const JsonValue& huge = value->members()[0].value.items()[3];
    EXPECT_TRUE(huge.is_whole());
    EXPECT_DOUBLE_EQ(huge.number(), 1.2345678901234568e29);
}

TEST(Json, TruthinessAndTextFollowOneRule) {
    struct Case {
        std::string json;
        bool truthy;
        std::string text;
    };
    const Case cases[] = {
        {"null", false, "null"},
        {"false", false, "false"},
        {"true", true, "true"},
        {"0", false, "0"},
        {"-0", false, "-0"},
        {"0.0", false, "0.0"},
        {"-0e5", false, "-0e5"},
        {"1e-400", false, "1e-400"},
        {"0.5", true, "0.5"},
        {"1e400", true, "1e400"},
        {"100000000000000000000000000000", true, "100000000000000000000000000000"},
        {R"("")", false, ""},
        {R"(" ")", true, " "},
        {R"("caf\u00e9")", true, "caf\xC3\xA9"},
        {"[]", false, "[]"},
        {"[0]", true, "[0]"},
        {"{}", false, "{}"},
        // Text for the user keeps its characters; only JSON's own escapes stay.
        {R"({"a": ["\u00e9\t\u007f"]})", true, "{\"a\":[\"\xC3\xA9\\t\x7f\"]}"},
    };
    for (const Case& c : cases) {
        const auto value = parse_json(c.json);
        ASSERT_TRUE(value) << c.json;
        EXPECT_EQ(is_truthy(*value), c.truthy) << c.json;
        EXPECT_EQ(as_text(*value), c.text) << c.json;
        EXPECT_EQ(truthy_text_or(&*value, "fallback"), c.truthy ? c.text : "fallback") << c.json;
    }
    EXPECT_EQ(truthy_text_or(nullptr, "fallback"), "fallback");
}

TEST(Json, AMemberIsFoundByItsLastOccurrence) {
    const auto object = parse_json_object(R"({"a": 1, "b": 2, "a": 3})");
    ASSERT_TRUE(object);
    ASSERT_NE(find_member(*object, "a"), nullptr);
    EXPECT_EQ(find_member(*object, "a")->literal(), "3");
    EXPECT_EQ(find_member(*object, "b")->literal(), "2");
    EXPECT_EQ(find_member(*object, "A"), nullptr);
}

}  // namespace
}  // namespace orlune::common
