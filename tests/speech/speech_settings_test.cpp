// SPDX-License-Identifier: MIT
#include "orlune/speech/speech_settings.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "speech/settings_test_support.h"

namespace orlune::speech {
namespace {

// Checks how speech settings are read from JSON text and brought into normal form, including the
// defaults, the conversion of values of an unexpected kind and the limits on numbers. Many cases
// go through one helper, which parses the text and passes the object to the reader; it throws when
// the text is not a JSON object, so a broken fixture cannot pass for a reading result. Reader and
// normalizer both accept bounds and use the fallback ones when none are given.
SpeechSettings from_json(const std::string& json) {
    const auto object = common::parse_json_object(json);
    if (!object) {
        throw std::runtime_error("fixture is not a JSON object: " + json);
    }
    return speech_settings_from_dict(*object);
}

TEST(SpeechSettings, EnginesAreListedWithTheirLabelsInOrder) {
    // An ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(ENGINE_LABELS.size(), 3u);
    EXPECT_EQ(ENGINE_LABELS[0], (EngineName{Engine::automatic, "auto", "Auto"}));
    EXPECT_EQ(ENGINE_LABELS[1], (EngineName{Engine::sapi5, "sapi5", "SAPI5"}));
    EXPECT_EQ(ENGINE_LABELS[2], (EngineName{Engine::zavro, "zavro", "ZAVRO"}));
    for (const EngineName& name : ENGINE_LABELS) {
        EXPECT_EQ(engine_from_identifier(name.identifier), name.engine);
        EXPECT_EQ(engine_identifier(name.engine), name.identifier);
        EXPECT_EQ(engine_label(name.engine), name.label);
    }
    // Identifiers are matched with their exact case, so a label such as "Auto" is not accepted in
    // place of "auto".
    EXPECT_EQ(engine_from_identifier("SAPI5"), std::nullopt);
    EXPECT_EQ(engine_from_identifier("Auto"), std::nullopt);
}

TEST(SpeechSettings, DefaultsMapEveryFileKeyInFieldOrderAndReadAsTheDefaultRecord) {
    // The loop uses one index for both lists, so their sizes must agree before it starts.
    ASSERT_EQ(DEFAULT_SETTINGS.size(), SETTINGS_KEYS.size());
    for (std::size_t i = 0; i < SETTINGS_KEYS.size(); ++i) {
        EXPECT_EQ(DEFAULT_SETTINGS[i].key, SETTINGS_KEYS[i]);
    }
    EXPECT_EQ(speech_settings_from_dict(DEFAULT_SETTINGS), SpeechSettings{});
    // An empty object must give the same record as the listed defaults. The values are written by
    // position, so this line also pins the order of the fields.
    EXPECT_EQ(speech_settings_from_dict({}),
              (SpeechSettings{Engine::automatic, "", "Default", 0, 0, 100, "", ""}));
}

// One key per case: every other field must keep its default.
TEST(SpeechSettings, EveryJsonKindIsReadByTheTextRuleOrTheIntegerRule) {
    struct Case {
        const char* json;
        // Rows name only the fields that should change; the others take the defaults of
        // SpeechSettings, and an empty record means the input had no effect.
        SpeechSettings expected;
    };
    const std::string big = "123456789012345678901234567890";
    // Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2, while the text "2.5" is no
    // whole number and gives the default. Huge finite numbers end at the nearest bound, so 1e300
    // gives a rate of 10. 1e400 is too large for a double and counts as no number: a volume of
    // -1e400 gives the default 100, not the minimum 0. For volume, false reads as 0 but null as
    // the default.
    const Case cases[] = {
        // engine: text rule, then exactly one of the identifiers
        {R"({"engine": "zavro"})", {.engine = Engine::zavro}},
        {R"({"engine": "sapi5"})", {.engine = Engine::sapi5}},
        {R"({"engine": "SAPI5"})", {.engine = Engine::automatic}},
        {R"({"engine": " zavro"})", {.engine = Engine::automatic}},
        {R"({"engine": 0})", {.engine = Engine::automatic}},
        {R"({"engine": ["zavro"]})", {.engine = Engine::automatic}},
        // voice: falsy values give the default, strings are kept untrimmed,
        // everything else becomes text
        {R"({"voice": " Anna "})", {.voice = " Anna "}},
        {R"({"voice": "caf\u00e9 \ud83d\ude00"})", {.voice = "caf\xC3\xA9 \xF0\x9F\x98\x80"}},
        {R"({"voice": null})", {}},
        {R"({"voice": false})", {}},
        {R"({"voice": 0})", {}},
        {R"({"voice": -0.0})", {}},
        {R"({"voice": ""})", {}},
        {R"({"voice": []})", {}},
        {R"({"voice": {}})", {}},
        {R"({"voice": 1e400})", {}},
        {R"({"voice": true})", {.voice = "true"}},
        {R"({"voice": 42})", {.voice = "42"}},
        {R"({"voice": -7})", {.voice = "-7"}},
        {R"({"voice": 123456789012345678901234567890})", {.voice = big}},
        {R"({"voice": 2.5})", {.voice = "2.5"}},
        {R"({"voice": [1, "a\"b", null]})", {.voice = R"([1,"a\"b",null])"}},
        {R"({"voice": {"k": {"n": false}}})", {.voice = R"({"k":{"n":false}})"}},
        // output device: text rule, trimmed, blank becomes "Default"
        {R"({"output_device": "  Speakers (USB Audio)  "})",
         {.output_device = "Speakers (USB Audio)"}},
        {R"({"output_device": "   "})", {}},
        {R"({"output_device": null})", {}},
        {R"({"output_device": 3})", {.output_device = "3"}},
        // remote fields: text rule, trimmed
        {R"({"zavro_uri": " ws://host:8080/ "})", {.zavro_uri = "ws://host:8080/"}},
        {R"({"zavro_voice": "\tnova \n"})", {.zavro_voice = "nova"}},
        {R"({"zavro_voice": 0})", {}},
        // integer rule, then clamped to the fallback bounds
        {R"({"rate": 0})", {}},
        {R"({"rate": 7})", {.rate = 7}},
        {R"({"rate": 99})", {.rate = 10}},
        {R"({"rate": -99})", {.rate = -10}},
        {R"({"rate": 2.9})", {.rate = 2}},
        {R"({"rate": -2.9})", {.rate = -2}},
        {R"({"rate": 5e-1})", {}},
        {R"({"rate": 1e-400})", {}},
        {R"({"rate": 123456789012345678901234567890})", {.rate = 10}},
        {R"({"rate": -123456789012345678901234567890})", {.rate = -10}},
        {R"({"rate": 1e300})", {.rate = 10}},
        {R"({"rate": " 7 "})", {.rate = 7}},
        {R"({"rate": "+3"})", {.rate = 3}},
        {R"({"rate": "-4"})", {.rate = -4}},
        {R"({"rate": "99999999999999999999999"})", {.rate = 10}},
        {R"({"rate": "2.5"})", {}},
        {R"({"rate": "7 7"})", {}},
        {R"({"rate": "-"})", {}},
        {R"({"rate": ""})", {}},
        {R"({"rate": true})", {.rate = 1}},
        {R"({"rate": false})", {}},
        {R"({"rate": [5]})", {}},
        {R"({"rate": {"v": 5}})", {}},
        {R"({"pitch": -3})", {.pitch = -3}},
        {R"({"pitch": 11})", {.pitch = 10}},
        {R"({"volume": -5})", {.volume = 0}},
        {R"({"volume": 50.7})", {.volume = 50}},
        {R"({"volume": false})", {.volume = 0}},
        {R"({"volume": null})", {}},
        {R"({"volume": 1e400})", {}},
        {R"({"volume": -1e400})", {}},
        {R"({"volume": "loud"})", {}},
        // keys are matched exactly; others are ignored
        {R"({"Rate": 5, "extra": "x"})", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(from_json(c.json), c.expected) << c.json;
    }
}

TEST(SpeechSettings, ALaterOccurrenceOfAKeyWins) {
    // The rate between the two engine entries survives, so only the repeated key is replaced, not
    // what was read before it.
    EXPECT_EQ(from_json(R"({"engine": "sapi5", "rate": 3, "engine": "zavro"})"),
              (SpeechSettings{.engine = Engine::zavro, .rate = 3}));
}

// The voice keeps its spaces because voices are looked up by exact name, while the device and the
// two zavro fields are trimmed. The blank device becomes "Default", and 50, -50 and 500 end at 10,
// -10 and 100.
TEST(SpeechSettings, NormalFormFixesEachFieldAndIsStable) {
    const SpeechSettings raw{Engine::zavro, "  v ", " \t", 50, -50, 500, " ws://u:p@h/ ", " x "};
    const SpeechSettings normal = normalize_speech_settings(raw);
    EXPECT_EQ(normal,
              (SpeechSettings{Engine::zavro, "  v ", "Default", 10, -10, 100, "ws://u:p@h/", "x"}));
    // Normalizing again must change nothing, so callers may do it without knowing whether it was
    // done before.
    EXPECT_EQ(normalize_speech_settings(normal), normal);
}

// The arguments are value, minimum, maximum and fallback. With a minimum of 5 and a maximum of 1,
// limiting 9 from above gives 1 and then from below gives 5. std::clamp has undefined behaviour
// for such crossed bounds.
TEST(SpeechSettings, ClampGivesTheMinimumWhenTheBoundsCross) {
    EXPECT_EQ(_clamp(JsonValue::from_integer(0), 5, 1, 0), 5);
    EXPECT_EQ(_clamp(JsonValue::from_integer(9), 5, 1, 0), 5);
    EXPECT_EQ(_clamp(JsonValue{}, -10, 10, 3), 3);
    // The fallback is limited too: "x" is no number, so 20 is taken and then cut to 10.
    EXPECT_EQ(_clamp(JsonValue::from_string("x"), 1, 10, 20), 10);
}

TEST(SpeechSettings, CoerceIntKeepsWholeNumbersAndSaturatesBeyondSixtyFourBits) {
    // Too large for 32 bits, so a narrower type anywhere in the conversion would show up here.
    EXPECT_EQ(_coerce_int(JsonValue::from_integer(1234567890123), 0), 1234567890123);
    EXPECT_EQ(_coerce_int(JsonValue::from_double(-1e30), 0), std::numeric_limits<long long>::min());
    // The division gives infinity, which has no whole value to saturate to, so the fallback of 9
    // is returned.
    EXPECT_EQ(_coerce_int(JsonValue::from_double(1.0 / 0.0), 9), 9);
}

// Only the rate bounds are narrowed. A rate of 99 stops at 5, while pitch and volume still stop at
// the fallback limits of 10 and 100.
TEST(SpeechSettings, TheGivenBoundsLimitReadingAndNormalForm) {
    SettingBounds bounds;
    bounds.min_rate = -5;
    bounds.max_rate = 5;
    const auto object = common::parse_json_object(R"({"rate": 99, "pitch": 99, "volume": 500})");
    ASSERT_TRUE(object);
    EXPECT_EQ(speech_settings_from_dict(*object, bounds),
              (SpeechSettings{.rate = 5, .pitch = 10, .volume = 100}));
    EXPECT_EQ(normalize_speech_settings(SpeechSettings{.rate = -9}, bounds).rate, -5);
    // Without bounds: the fallbacks.
    EXPECT_EQ(from_json(R"({"rate": 99})").rate, 10);
}

}  // namespace
}  // namespace orlune::speech
