// SPDX-License-Identifier: MIT
#include "orlune/zavro_client/zavro_protocol.h"

#include "orlune/common/json_text.h"
#include "orlune/common/text.h"
#include "orlune/common/uri.h"

namespace orlune::zavro_client {

namespace {

using common::as_text;
using common::find_member;
using common::is_truthy;
using common::JsonObject;
using common::JsonValue;
using common::truthy_text_or;

// Checks the service URI, builds the client's JSON messages and turns received messages into
// outcome structs, without keeping state between calls. Text messages and audio frames both reduce
// the echoed id to a token through request_token, which the client compares with its active
// request id. Malformed input comes back as a failure or is ignored, depending on the case, and
// the caller acts on it.
std::optional<StatusReport> status_of(const JsonObject& message) {
    static constexpr std::string_view LEVELS[] = {"error", "warning", "status"};
    // The array order is the precedence: a message with both "error" and "status" is reported as
    // an error only.
    for (std::string_view level : LEVELS) {
        if (const JsonValue* value = find_member(message, level)) {
            std::string text = as_text(*value);
            if (text.empty()) {
                return std::nullopt;  // an empty message also hides lower ranks
            }
            return StatusReport{std::string(level), std::move(text)};
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> validate_zavro_uri(std::string_view uri) {
    const std::string_view text = common::trim_view(uri);
    if (text.empty()) {
        return "Enter a ZAVRO aggregor websocket URI.";
    }
    const auto parts = common::split_uri(text);
    // A URI that cannot be split gets an empty scheme and is rejected just below, so parts is
    // known to be set where it is dereferenced further down.
    const std::string scheme = parts ? common::to_lower_ascii(parts->scheme) : std::string();
    if (scheme != "ws" && scheme != "wss") {
        return "ZAVRO aggregor URIs must start with ws:// or wss://.";
    }
    // A host whose square brackets do not make one IP literal cannot be
    // split into a host to connect to.
    const bool well_formed = parts->host_form == common::HostForm::name ||
                             parts->host_form == common::HostForm::ip_literal;
    if (!parts->has_authority || parts->authority.empty() || !well_formed) {
        return "ZAVRO aggregor URIs must include a host.";
    }
    return std::nullopt;
}

std::vector<std::string> _normalize_voices(const JsonValue& value) {
    std::vector<std::string> names;
    if (value.kind() != JsonValue::Kind::array) {
        return names;
    }
    for (const JsonValue& item : value.items()) {
        // An object names its voice under "name"; any other element is the name.
        const JsonValue* name =
            item.kind() == JsonValue::Kind::object ? find_member(item.members(), "name") : &item;
        std::string trimmed = common::trim(truthy_text_or(name, ""));
        if (!trimmed.empty()) {
            names.push_back(std::move(trimmed));
        }
    }
    return names;
}

// Cuts out the part between the first two underscores: "a_17_b" and "a_17" both give "17", and
// "a__b" gives an empty token. A bare "17" also gives an empty token, which matches no request,
// since the client's own ids are non-empty numbers.
std::string request_token(std::string_view echoed_id) {
    const auto first = echoed_id.find('_');
    if (first == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = echoed_id.substr(first + 1);
    return std::string(rest.substr(0, rest.find('_')));
}

std::optional<std::string> _extract_request_id(const JsonObject& message) {
    for (std::string_view key : {std::string_view("request_id"), std::string_view("id")}) {
        const JsonValue* value = find_member(message, key);
        // A falsy "request_id" falls through to "id". A truthy value without an underscore still
        // ends the search and returns an empty token, which is not the same as none.
        if (value != nullptr && is_truthy(*value)) {
            return request_token(as_text(*value));
        }
    }
    return std::nullopt;
}

std::optional<std::string> make_request_text(std::string_view voice, std::string_view text) {
    const std::string_view trimmed_voice = common::trim_view(voice);
    const std::string_view trimmed_text = common::trim_view(text);
    if (trimmed_voice.empty() || trimmed_text.empty()) {
        return std::nullopt;
    }
    std::string request(trimmed_voice);
    request += ": ";
    request += trimmed_text;
    return request;
}

std::string build_hello_message() {
    return "{\"user\": " + std::to_string(USER_REVISION) + "}";
}

std::string build_speech_request(std::string_view request_text, std::string_view request_id) {
    std::string message = "{\"user\": " + std::to_string(USER_REVISION) + ", \"request\": ";
    // Both values go through the JSON writer so that quotes or backslashes in the spoken text
    // cannot break the message. Voice "Anna", text "Hi" and id 3 give {"user": 4, "request":
    // "Anna: Hi", "id": "3"}.
    common::append_json_string(message, request_text);
    message += ", \"id\": ";
    common::append_json_string(message, request_id);
    message += "}";
    return message;
}

TextMessageOutcome read_text_message(std::string_view text) {
    TextMessageOutcome outcome;
    const std::optional<JsonValue> root = common::parse_json(text);
    if (!root) {
        return outcome;  // not JSON: ignored
    }
    if (root->kind() != JsonValue::Kind::object) {
        outcome.failure = "the service sent a text message that is not a JSON object";
        return outcome;
    }
    const JsonObject& message = root->members();
    // Checked before anything else: a message with "voices" is only a voice list, and any id or
    // status beside it is not read.
    if (const JsonValue* voices = find_member(message, "voices")) {
        outcome.voices = _normalize_voices(*voices);
        return outcome;
    }
    if (auto token = _extract_request_id(message)) {
        const JsonValue* abort = find_member(message, "abort");
        const bool aborted = abort != nullptr && is_truthy(*abort);
        // Only the presence of the members counts here, not their values. An error with
        // "request_id": "a_3" finishes request 3, while the same error with only "id": "a_3" is
        // just reported. A truthy "abort" finishes the request with either key.
        const bool names_request =
            (find_member(message, "warning") || find_member(message, "error")) &&
            find_member(message, "request_id");
        if (aborted || names_request) {
            outcome.finish_token = std::move(*token);
        }
    }
    // Read whether or not a token was found, so one message can both finish a request and carry a
    // report.
    outcome.status = status_of(message);
    return outcome;
}

AudioFrameOutcome read_audio_frame(std::string_view frame) {
    AudioFrameOutcome outcome;
    if (frame.size() < 4) {
        outcome.ignored = true;
        return outcome;
    }
    // The first two bytes hold the metadata length, low byte first: 0x2C 0x01 is 44 + 256 = 300.
    // The casts keep bytes from 0x80 up from turning negative where char is signed.
    const std::size_t length =
        static_cast<unsigned char>(frame[0]) |
        (static_cast<std::size_t>(static_cast<unsigned char>(frame[1])) << 8);
    std::string_view raw_metadata = frame.substr(2);
    std::string_view clip;
    // When the stated length runs past the frame, everything after the two length bytes counts as
    // metadata and the clip stays empty. In a 10-byte frame with length 3, the metadata is bytes 2
    // to 4 and the clip the last five.
    if (2 + length <= frame.size()) {
        raw_metadata = frame.substr(2, length);
        clip = frame.substr(2 + length);
    }
    const std::string metadata = decode_utf8_dropping_invalid(raw_metadata);
    // Metadata that does not start with a brace is itself the echoed id, and the file type stays
    // "wav".
    std::string echoed_id = metadata;
    outcome.file_type = "wav";
    if (metadata.starts_with('{')) {
        // Text that starts with a brace and parses is always an object.
        const std::optional<JsonObject> fields = common::parse_json_object(metadata);
        if (!fields) {
            outcome.failure = "the service sent audio metadata that is not valid JSON";
            return outcome;
        }
        const JsonValue* id = find_member(*fields, "id");
        // JSON metadata without an "id" leads to an empty token, so the client finds no matching
        // request and does not play the clip.
        echoed_id = id != nullptr ? as_text(*id) : std::string();
        outcome.file_type = truthy_text_or(find_member(*fields, "extension"), "wav");
    }
    outcome.token = request_token(echoed_id);
    outcome.clip = std::string(clip);
    return outcome;
}

std::string decode_utf8_dropping_invalid(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t begin = pos;
        // decode_utf8 moves pos past what it read; the loop relies on that to end, and begin to
        // pos then marks the source bytes of one character.
        const char32_t code_point = common::decode_utf8(bytes, pos);
        // A well-formed U+FFFD takes three bytes; a lone replacement marks a bad byte.
        if (code_point == U'\uFFFD' && pos - begin == 1) {
            continue;
        }
        // Copies the source bytes as they are instead of encoding the code point again; "a", 0xFF,
        // "b" becomes "ab".
        text.append(bytes.substr(begin, pos - begin));
    }
    return text;
}

}  // namespace orlune::zavro_client
