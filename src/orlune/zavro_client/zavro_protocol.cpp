#include "orlune/zavro_client/zavro_protocol.h"

#include <simdjson.h>

#include <cctype>

#include "orlune/common/json_text.h"
#include "orlune/common/text.h"

namespace orlune::zavro_client {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_scheme_char(char c) {
    return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The scheme of a URI, or none when the text before the first colon is not one.
std::optional<std::string_view> uri_scheme(std::string_view uri) {
    const auto colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_ascii_letter(uri[0])) {
        return std::nullopt;
    }
    const std::string_view scheme = uri.substr(0, colon);
    for (char c : scheme) {
        if (!is_scheme_char(c)) {
            return std::nullopt;
        }
    }
    return scheme;
}

struct Authority {
    std::size_t begin;
    std::string_view text;
};

// The authority of a URI with "://" after its scheme, and where it begins.
std::optional<Authority> uri_authority(std::string_view uri) {
    const auto scheme = uri_scheme(uri);
    if (!scheme || uri.substr(scheme->size()).substr(0, 3) != "://") {
        return std::nullopt;
    }
    const std::size_t begin = scheme->size() + 3;
    const std::size_t end = uri.find_first_of("/?#", begin);
    return Authority{begin, uri.substr(begin, end == std::string_view::npos ? std::string_view::npos
                                                                            : end - begin)};
}

// The member of that name; with duplicates the last one, as JSON readers
// commonly keep.
std::optional<element> member(const object& message, std::string_view key) {
    std::optional<element> found;
    for (auto field : message) {
        if (field.key == key) {
            found = field.value;
        }
    }
    return found;
}

// JSON's falsy values: null, false, zero, and the empty string, array or object.
bool is_truthy(const element& value) {
    switch (value.type()) {
        case element_type::NULL_VALUE:
            return false;
        case element_type::BOOL:
            return value.get_bool().value();
        case element_type::INT64:
            return value.get_int64().value() != 0;
        case element_type::UINT64:
            return value.get_uint64().value() != 0;
        case element_type::DOUBLE:
            return value.get_double().value() != 0.0;
        case element_type::STRING:
            return !value.get_string().value().empty();
        case element_type::ARRAY:
            return value.get_array().value().size() != 0;
        case element_type::OBJECT:
            return value.get_object().value().size() != 0;
    }
    return false;
}

// A value taken as text: a string unchanged, anything else as compact JSON.
std::string as_text(const element& value) {
    if (value.is_string()) {
        return std::string(value.get_string().value());
    }
    return simdjson::minify(value);
}

// A name or element that counts as empty when falsy, otherwise as text.
std::string truthy_text(const std::optional<element>& value) {
    if (!value || !is_truthy(*value)) {
        return {};
    }
    return as_text(*value);
}

std::optional<element> parse(simdjson::dom::parser& parser, std::string_view text) {
    element root;
    if (parser.parse(simdjson::padded_string(text)).get(root) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return root;
}

std::optional<StatusReport> status_of(const object& message) {
    static constexpr std::string_view kLevels[] = {"error", "warning", "status"};
    for (std::string_view level : kLevels) {
        if (auto value = member(message, level)) {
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
    const auto scheme = uri_scheme(text);
    const std::string lowered = scheme ? common::to_lower_ascii(*scheme) : std::string();
    if (lowered != "ws" && lowered != "wss") {
        return "ZAVRO aggregor URIs must start with ws:// or wss://.";
    }
    const std::string_view rest = text.substr(scheme->size() + 1);
    const std::string_view host_message = "ZAVRO aggregor URIs must include a host.";
    if (!rest.starts_with("//")) {
        return std::string(host_message);
    }
    const std::string_view after_slashes = rest.substr(2);
    const std::string_view authority = after_slashes.substr(0, after_slashes.find_first_of("/?#"));
    if (authority.empty()) {
        return std::string(host_message);
    }
    // An IPv6 literal whose brackets do not pair cannot be split into a host.
    const std::string_view host_port = authority.substr(authority.rfind('@') + 1);
    const bool opens = host_port.find('[') != std::string_view::npos;
    const bool closes = host_port.find(']') != std::string_view::npos;
    if (opens != closes) {
        return std::string(host_message);
    }
    return std::nullopt;
}

std::string uri_without_password(std::string_view uri) {
    const auto authority = uri_authority(uri);
    if (!authority) {
        return std::string(uri);
    }
    const auto at = authority->text.rfind('@');
    if (at == std::string_view::npos) {
        return std::string(uri);
    }
    const auto colon = authority->text.substr(0, at).find(':');
    if (colon == std::string_view::npos) {
        return std::string(uri);
    }
    std::string result(uri.substr(0, authority->begin + colon));
    result += uri.substr(authority->begin + at);
    return result;
}

std::optional<UriUserInfo> uri_user_info(std::string_view uri) {
    const auto authority = uri_authority(uri);
    if (!authority) {
        return std::nullopt;
    }
    const auto at = authority->text.rfind('@');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view info = authority->text.substr(0, at);
    const auto colon = info.find(':');
    UriUserInfo result;
    result.user = percent_decode(info.substr(0, colon));
    if (colon != std::string_view::npos) {
        result.password_as_written = std::string(info.substr(colon + 1));
        result.password = percent_decode(result.password_as_written);
    }
    return result;
}

std::vector<std::string> _normalize_voices(const element& value) {
    std::vector<std::string> names;
    if (!value.is_array()) {
        return names;
    }
    const simdjson::dom::array items = value.get_array().value();
    for (element item : items) {
        std::string name;
        if (item.is_string()) {
            name = std::string(item.get_string().value());
        } else if (item.is_object()) {
            name = truthy_text(member(item.get_object().value(), "name"));
        } else {
            name = truthy_text(item);
        }
        std::string trimmed = common::trim(name);
        if (!trimmed.empty()) {
            names.push_back(std::move(trimmed));
        }
    }
    return names;
}

std::string request_token(std::string_view echoed_id) {
    const auto first = echoed_id.find('_');
    if (first == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = echoed_id.substr(first + 1);
    return std::string(rest.substr(0, rest.find('_')));
}

std::optional<std::string> _extract_request_id(const object& message) {
    for (std::string_view key : {std::string_view("request_id"), std::string_view("id")}) {
        auto value = member(message, key);
        if (value && is_truthy(*value)) {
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
    common::append_json_string(message, request_text);
    message += ", \"id\": ";
    common::append_json_string(message, request_id);
    message += "}";
    return message;
}

TextMessageOutcome read_text_message(std::string_view text) {
    TextMessageOutcome outcome;
    simdjson::dom::parser parser;
    const auto root = parse(parser, text);
    if (!root) {
        return outcome;  // not JSON: ignored
    }
    if (!root->is_object()) {
        outcome.failure = "the service sent a text message that is not a JSON object";
        return outcome;
    }
    const object message = root->get_object().value();
    if (auto voices = member(message, "voices")) {
        outcome.voices = _normalize_voices(*voices);
        return outcome;
    }
    if (auto token = _extract_request_id(message)) {
        const auto abort = member(message, "abort");
        const bool aborted = abort && is_truthy(*abort);
        const bool names_request = (member(message, "warning") || member(message, "error")) &&
                                   member(message, "request_id");
        if (aborted || names_request) {
            outcome.finish_token = std::move(*token);
        }
    }
    outcome.status = status_of(message);
    return outcome;
}

AudioFrameOutcome read_audio_frame(std::string_view frame) {
    AudioFrameOutcome outcome;
    if (frame.size() < 4) {
        outcome.ignored = true;
        return outcome;
    }
    const std::size_t length =
        static_cast<unsigned char>(frame[0]) |
        (static_cast<std::size_t>(static_cast<unsigned char>(frame[1])) << 8);
    std::string_view raw_metadata = frame.substr(2);
    std::string_view clip;
    if (2 + length <= frame.size()) {
        raw_metadata = frame.substr(2, length);
        clip = frame.substr(2 + length);
    }
    const std::string metadata = decode_utf8_dropping_invalid(raw_metadata);
    std::string echoed_id = metadata;
    outcome.file_type = "wav";
    if (metadata.starts_with('{')) {
        simdjson::dom::parser parser;
        const auto root = parse(parser, metadata);
        if (!root || !root->is_object()) {
            outcome.failure = "the service sent audio metadata that is not valid JSON";
            return outcome;
        }
        const object fields = root->get_object().value();
        const auto id = member(fields, "id");
        echoed_id = id ? as_text(*id) : std::string();
        const std::string extension = truthy_text(member(fields, "extension"));
        if (!extension.empty()) {
            outcome.file_type = extension;
        }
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
        const char32_t code_point = common::decode_utf8(bytes, pos);
        // A well-formed U+FFFD takes three bytes; a lone replacement marks a bad byte.
        if (code_point == U'\uFFFD' && pos - begin == 1) {
            continue;
        }
        text.append(bytes.substr(begin, pos - begin));
    }
    return text;
}

}  // namespace orlune::zavro_client
