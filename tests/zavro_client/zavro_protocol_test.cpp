// SPDX-License-Identifier: MIT
#include "orlune/zavro_client/zavro_protocol.h"

#include <gtest/gtest.h>

namespace orlune::zavro_client {
namespace {

using Strings = std::vector<std::string>;

// The three messages belong to checks made in this order: empty, scheme, host. Text made only of
// blanks counts as empty.
const std::string ENTER_URI_MESSAGE = "Enter a ZAVRO aggregor websocket URI.";
const std::string SCHEME_MESSAGE = "ZAVRO aggregor URIs must start with ws:// or wss://.";
const std::string HOST_MESSAGE = "ZAVRO aggregor URIs must include a host.";

TEST(ZavroUri, CheckGivesTheFirstFailingStepsMessage) {
    struct Case {
        std::string uri;
        // No value means that the URI is accepted.
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"", ENTER_URI_MESSAGE},
        {" \t\n ", ENTER_URI_MESSAGE},
        {"ftp://host/", SCHEME_MESSAGE},
        {"localhost", SCHEME_MESSAGE},
        {"1ws://host", SCHEME_MESSAGE},
        {"w s://host", SCHEME_MESSAGE},
        {"http://host", SCHEME_MESSAGE},
        {"ws:host", HOST_MESSAGE},
        {"ws://", HOST_MESSAGE},
        {"wss:///path", HOST_MESSAGE},
        {"ws://?query", HOST_MESSAGE},
        {"ws://[::1/path", HOST_MESSAGE},
        {"ws://host]", HOST_MESSAGE},
        {"ws://[::1]x/", HOST_MESSAGE},
        {"ws://a[b]/", HOST_MESSAGE},
        {"ws://:8765", std::nullopt},
        {"ws://user:pw@", std::nullopt},
        {"WS://HOST", std::nullopt},
        {"  WsS://host:8443/path?q=1#f  ", std::nullopt},
        {"ws://[::1]:8765/", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validate_zavro_uri(c.uri), c.message) << c.uri;
    }
}

// Anything but a list gives no voices. In a list, an object stands for its "name", text is
// trimmed, and empty or false-like values (null, 0, false, [], {}) are dropped. Other values
// become their JSON text, so 7 is "7" and ["x"] stays ["x"]. Order and duplicates are kept: Anna
// appears twice.
TEST(ZavroVoices, ListIsNormalizedFromAnyValue) {
    struct Case {
        std::string json;
        Strings voices;
    };
    const Case cases[] = {
        {R"({"a": "Anna"})", {}},
        {R"("Anna")", {}},
        {"null", {}},
        {R"([" Anna ", {"name": "Bert"}, "Anna", "", "  ", {"name": ""}, {"title": "x"}])",
         {"Anna", "Bert", "Anna"}},
        {R"([null, false, 0, [], {}, {"name": null}, {"name": 0}, {"name": false}])", {}},
        {R"([7, true, {"name": 2.5}, ["x"], {"name": " Cleo "}])",
         {"7", "true", "2.5", R"(["x"])", "Cleo"}},
    };
    for (const Case& c : cases) {
        const auto value = common::parse_json(c.json);
        // An assertion, not an expectation, because the next line dereferences the value.
        ASSERT_TRUE(value) << c.json;
        EXPECT_EQ(_normalize_voices(*value), c.voices) << c.json;
    }
}

// The token is the part between the first underscore and the second, or the end: "a_b_c_d" gives
// "b" and "_7" gives "7". An id without an underscore gives an empty token.
TEST(ZavroRequestToken, IsCutFromTheEchoedId) {
    const std::pair<std::string, std::string> cases[] = {
        {"q_12_x", "12"}, {"q_12", "12"},   {"12", ""}, {"q__x", ""},
        {"_7", "7"},      {"a_b_c_d", "b"}, {"", ""},
    };
    for (const auto& [id, token] : cases) {
        EXPECT_EQ(request_token(id), token) << id;
    }
}

// "request_id" is used unless it is empty, null or otherwise false-like; then "id" is tried. No
// value means that neither could be used, while an empty token means that an id was there but had
// no token in it, as with "12", 12 or true.
TEST(ZavroRequestToken, OfAMessageComesFromRequestIdThenId) {
    struct Case {
        std::string json;
        std::optional<std::string> token;
    };
    const Case cases[] = {
        {R"({"request_id": "q_3_x", "id": "q_4_x"})", "3"},
        {R"({"request_id": "", "id": "q_4_x"})", "4"},
        {R"({"request_id": null, "id": "q_4"})", "4"},
        {R"({"request_id": 0, "id": false})", std::nullopt},
        {R"({"status": "hi"})", std::nullopt},
        {R"({"id": "12"})", ""},
        {R"({"id": 12})", ""},
        {R"({"id": true})", ""},
    };
    for (const Case& c : cases) {
        const auto message = common::parse_json_object(c.json);
        ASSERT_TRUE(message) << c.json;
        EXPECT_EQ(_extract_request_id(*message), c.token) << c.json;
    }
}

TEST(ZavroMessages, HelloAndSpeechRequestHaveTheExactAsciiLayout) {
    EXPECT_EQ(build_hello_message(), R"({"user": 4})");
    EXPECT_EQ(build_speech_request("Anna: Hello there", "1"),
              R"({"user": 4, "request": "Anna: Hello there", "id": "1"})");
    EXPECT_EQ(build_speech_request("Zo\xC3\xAB: \"hi\"\t\\ \xF0\x9F\x98\x80 \x01/", "27"),
              R"({"user": 4, "request": "Zo\u00eb: \"hi\"\t\\ \ud83d\ude00 \u0001/", "id": "27"})");
}

// Only the ends are trimmed, so the colon inside "en:US" stays. If either part is blank there is
// no request at all.
TEST(ZavroMessages, RequestTextJoinsTrimmedVoiceAndText) {
    EXPECT_EQ(make_request_text("  en:US  ", " Hello there \n"), "en:US: Hello there");
    EXPECT_EQ(make_request_text(" ", "text"), std::nullopt);
    EXPECT_EQ(make_request_text("Anna", "\t"), std::nullopt);
}

// The rules apply in order. Text that isn't JSON is passed over, but JSON that isn't an object is
// a failure. A "voices" key settles the message, so an error beside it is not reported. Otherwise
// the first key present among error, warning and status counts, even when its value is empty: an
// empty error hides the warning after it.
TEST(ZavroTextMessage, OutcomeFollowsTheReadingRules) {
    struct Case {
        std::string text;
        bool failure;
        // No value means that the message said nothing about voices. An empty list is a real
        // answer, which is what "voices" gives when it holds a plain string.
        std::optional<Strings> voices;
        // The token of the request this message ends. An error or warning needs the "request_id"
        // key, but if that is null the token still comes from "id", hence "2" for "q_2". An abort
        // may use either key, must be true-like ("yes" counts, 0 doesn't) and ends nothing without
        // a token.
        std::optional<std::string> finish;
        std::optional<std::string> level;
        // Compared only when a level is expected. The text is kept as sent, including the blanks
        // around "  w  ".
        std::string message;
    };
    const Case cases[] = {
        {"not json", false, {}, {}, {}, ""},
        {"{\"status\": \"cut", false, {}, {}, {}, ""},
        {"[1, 2]", true, {}, {}, {}, ""},
        {"\"text\"", true, {}, {}, {}, ""},
        {R"({"voices": ["Anna"], "error": "bad"})", false, Strings{"Anna"}, {}, {}, ""},
        {R"({"voices": "Anna"})", false, Strings{}, {}, {}, ""},
        {R"({"error": "", "warning": "w"})", false, {}, {}, {}, ""},
        {R"({"error": "e", "warning": "w", "status": "s"})", false, {}, {}, "error", "e"},
        {R"({"warning": "  w  ", "status": "s"})", false, {}, {}, "warning", "  w  "},
        {R"({"status": 5})", false, {}, {}, "status", "5"},
        // Values that are not strings read as compact JSON: numbers as sent,
        // of any size, and characters outside ASCII as they are.
        {R"({"status": 1E2})", false, {}, {}, "status", "1E2"},
        {R"({"warning": 123456789012345678901234567890})",
         false,
         {},
         {},
         "warning",
         "123456789012345678901234567890"},
        {R"({"error": {"detail": "caf\u00e9", "n": [-0.0]}})",
         false,
         {},
         {},
         "error",
         "{\"detail\":\"caf\xC3\xA9\",\"n\":[-0.0]}"},
        {R"({"other": 1})", false, {}, {}, {}, ""},
        // Only "request_id" lets an error or warning finish a request.
        {R"({"error": "e", "id": "q_1_x"})", false, {}, {}, "error", "e"},
        {R"({"error": "e", "request_id": "q_1_x"})", false, {}, "1", "error", "e"},
        {R"({"warning": "w", "request_id": null, "id": "q_2"})", false, {}, "2", "warning", "w"},
        {R"({"status": "s", "request_id": "q_1_x"})", false, {}, {}, "status", "s"},
        {R"({"abort": true, "id": "q_1_x"})", false, {}, "1", {}, ""},
        {R"({"abort": "yes", "request_id": "q_5"})", false, {}, "5", {}, ""},
        {R"({"abort": 0, "id": "q_1_x"})", false, {}, {}, {}, ""},
        {R"({"abort": true})", false, {}, {}, {}, ""},
    };
    for (const Case& c : cases) {
        const TextMessageOutcome outcome = read_text_message(c.text);
        EXPECT_EQ(outcome.failure.has_value(), c.failure) << c.text;
        EXPECT_EQ(outcome.voices, c.voices) << c.text;
        EXPECT_EQ(outcome.finish_token, c.finish) << c.text;
        EXPECT_EQ(outcome.status.has_value(), c.level.has_value()) << c.text;
        // Both sides are checked again so that a missing status is one failed expectation and not
        // a read of an empty optional.
        if (outcome.status && c.level) {
            EXPECT_EQ(outcome.status->level, *c.level) << c.text;
            EXPECT_EQ(outcome.status->message, c.message) << c.text;
        }
    }
}

// Writes the length as two bytes, the low one first: 200 becomes C8 00. The length is separate
// from the content so that a case can state one that doesn't fit.
std::string frame_of(std::uint16_t length, std::string_view rest) {
    std::string frame;
    frame.push_back(static_cast<char>(length & 0xFF));
    frame.push_back(static_cast<char>(length >> 8));
    frame += rest;
    return frame;
}

// A well-formed frame, whose prefix is the real size of the metadata.
std::string frame_with(std::string_view metadata, std::string_view clip) {
    return frame_of(static_cast<std::uint16_t>(metadata.size()),
                    std::string(metadata) + std::string(clip));
}

// Metadata that begins with "{" is read as JSON, and broken JSON is a failure. Anything else is a
// plain id, so a space before the brace is enough to make " {q_3" an id with the token 3. A length
// past the end takes all the bytes as metadata and leaves an empty clip. The file type is "wav"
// unless the JSON names an extension, which is kept as sent.
TEST(ZavroAudioFrame, MetadataAndClipAreSplitByTheLengthPrefix) {
    struct Case {
        std::string name;
        std::string frame;
        bool ignored;
        bool failure;
        std::string token;
        std::string file_type;
        std::string clip;
    };
    // Frames written out by hand give their size, because the zero byte in the prefix would
    // otherwise end the string. The second one has 2 + 5 + 4 = 11 bytes.
    const Case cases[] = {
        {"shorter than four bytes", std::string("\x01\x00q", 3), true, false, "", "", ""},
        {"plain id", std::string("\x05\x00q_7_xRIFF", 11), false, false, "7", "wav", "RIFF"},
        {"zero-length metadata", frame_of(0, "q_7_x"), false, false, "", "wav", "q_7_x"},
        {"length past the end", frame_of(200, "q_7_x"), false, false, "7", "wav", ""},
        {"json with extension", frame_with(R"({"id": "q_9_x", "extension": ".MP3"})", "ID3"), false,
         false, "9", ".MP3", "ID3"},
        {"json without extension", frame_with(R"({"id": "q_9_x"})", "data"), false, false, "9",
         "wav", "data"},
        {"json with empty extension", frame_with(R"({"id": "q_2", "extension": null})", "x"), false,
         false, "2", "wav", "x"},
        {"json without id", frame_with("{}", "x"), false, false, "", "wav", "x"},
        {"invalid json", frame_with("{q_7_x", "x"), false, true, "", "", ""},
        {"space before brace", frame_with(" {q_3", "x"), false, false, "3", "wav", "x"},
        {"invalid utf-8 dropped",
         frame_with("q_\xFF"
                    "4_x",
                    "x"),
         false, false, "4", "wav", "x"},
        {"empty clip", frame_with("q_1", ""), false, false, "1", "wav", ""},
    };
    for (const Case& c : cases) {
        const AudioFrameOutcome outcome = read_audio_frame(c.frame);
        EXPECT_EQ(outcome.ignored, c.ignored) << c.name;
        EXPECT_EQ(outcome.failure.has_value(), c.failure) << c.name;
        // The remaining fields are compared only for a frame that was actually read.
        if (!c.ignored && !c.failure) {
            EXPECT_EQ(outcome.token, c.token) << c.name;
            EXPECT_EQ(outcome.file_type, c.file_type) << c.name;
            EXPECT_EQ(outcome.clip, c.clip) << c.name;
        }
    }
}

// The lone FF and the cut-off sequence E2 82 vanish without a replacement. EF BF BD is a properly
// encoded replacement character, so it has to stay.
TEST(ZavroAudioFrame, BytesThatAreNotUtf8AreDropped) {
    EXPECT_EQ(decode_utf8_dropping_invalid("a\xFF"
                                           "b\xE2\x82"
                                           "c\xEF\xBF\xBD"),
              "abc\xEF\xBF\xBD");
}

}  // namespace
}  // namespace orlune::zavro_client
