// SPDX-License-Identifier: MIT
#include "orlune/common/json.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "orlune/common/json_text.h"
#include "orlune/common/text.h"

namespace orlune::common {

JsonValue JsonValue::from_bool(bool value) {
    JsonValue v;
    v._kind = Kind::boolean;
    v._boolean = value;
    return v;
}

JsonValue JsonValue::from_integer(long long value) {
    return from_literal(std::to_string(value), static_cast<double>(value));
}

JsonValue JsonValue::from_double(double value) {
    std::string literal;
    if (std::isfinite(value)) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        literal.assign(buffer, result.ptr);
        // A double always reads as a number with a fraction or an exponent.
        if (literal.find_first_of(".eE") == std::string::npos) {
            literal += ".0";
        }
    } else {
        literal = value < 0 ? "-1e400" : "1e400";
    }
    JsonValue v = from_literal(std::move(literal), value);
    v._whole = false;
    return v;
}

JsonValue JsonValue::from_literal(std::string literal, double value) {
    JsonValue v;
    v._kind = Kind::number;
    v._whole = literal.find_first_of(".eE") == std::string::npos;
    v._number = value;
    v._text = std::move(literal);
    return v;
}

JsonValue JsonValue::from_string(std::string text) {
    JsonValue v;
    v._kind = Kind::string;
    v._text = std::move(text);
    return v;
}

JsonValue JsonValue::from_array(std::vector<JsonValue> items) {
    JsonValue v;
    v._kind = Kind::array;
    v._items = std::move(items);
    return v;
}

JsonValue JsonValue::from_object(std::vector<JsonMember> members) {
    JsonValue v;
    v._kind = Kind::object;
    v._members = std::move(members);
    return v;
}

namespace {

namespace od = simdjson::ondemand;

// The deepest nesting read (the top-level object counts as one), the limit
// that the JSON library documents as its own. The reader does not enforce it
// lazily, and every level costs a stack frame here, so deeper documents are
// refused instead of overflowing the stack.
constexpr int MAX_DEPTH = 1024;

// The white space that JSON allows between tokens.
constexpr std::string_view JSON_SPACE = " \t\n\r";

// The number grammar of JSON: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view s) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
        }
        return i > start;
    };
    if (i < s.size() && s[i] == '-') {
        ++i;
    }
    if (i < s.size() && s[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits()) {
            return false;
        }
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        if (!digits()) {
            return false;
        }
    }
    return i == s.size();
}

template <typename Source>
bool read_value(Source&& source, JsonValue& out, int depth);

// `source` is an ondemand value or, for a document whose top level is not a
// container, the document itself (the library gives no value for those).
template <typename Source>
bool read_number(Source& source, JsonValue& out) {
    // A value gives its token plainly, a document wrapped in a result.
    simdjson::simdjson_result<std::string_view> raw = source.raw_json_token();
    std::string_view token;
    if (std::move(raw).get(token) != simdjson::SUCCESS) {
        return false;
    }
    const std::string_view literal = trim_view(token);
    if (!is_json_number(literal)) {
        return false;
    }
    double number = 0.0;
    if (literal.find_first_of(".eE") == std::string_view::npos) {
        // Whole numbers are kept by their digits, however many; the double
        // is only a rough value for them.
        const auto result =
            std::from_chars(literal.data(), literal.data() + literal.size(), number);
        if (result.ec == std::errc::result_out_of_range) {
            number = literal.front() == '-' ? -std::numeric_limits<double>::infinity()
                                            : std::numeric_limits<double>::infinity();
        }
    } else if (source.get_double().get(number) != simdjson::SUCCESS) {
        // The syntax is valid, so the literal is too large for a double.
        number = std::numeric_limits<double>::infinity();
    }
    out = JsonValue::from_literal(std::string(literal), number);
    return true;
}

bool read_array(od::array array, JsonValue& out, int depth) {
    std::vector<JsonValue> items;
    for (auto element : array) {
        od::value item;
        if (element.get(item) != simdjson::SUCCESS) {
            return false;
        }
        JsonValue converted;
        if (!read_value(item, converted, depth)) {
            return false;
        }
        items.push_back(std::move(converted));
    }
    out = JsonValue::from_array(std::move(items));
    return true;
}

bool read_members(od::object object, std::vector<JsonMember>& members, int depth) {
    for (auto field : object) {
        std::string_view key;
        od::value item;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS ||
            field.value().get(item) != simdjson::SUCCESS) {
            return false;
        }
        JsonMember member{std::string(key), {}};
        if (!read_value(item, member.value, depth)) {
            return false;
        }
        members.push_back(std::move(member));
    }
    return true;
}

// `depth` is the nesting level of the container that holds the value (0 for
// the top level).
template <typename Source>
bool read_value(Source&& source, JsonValue& out, int depth) {
    od::json_type type;
    if (source.type().get(type) != simdjson::SUCCESS) {
        return false;
    }
    if ((type == od::json_type::object || type == od::json_type::array) && depth >= MAX_DEPTH) {
        return false;
    }
    switch (type) {
        case od::json_type::object: {
            od::object object;
            std::vector<JsonMember> members;
            if (source.get_object().get(object) != simdjson::SUCCESS ||
                !read_members(object, members, depth + 1)) {
                return false;
            }
            out = JsonValue::from_object(std::move(members));
            return true;
        }
        case od::json_type::array: {
            od::array array;
            return source.get_array().get(array) == simdjson::SUCCESS &&
                   read_array(array, out, depth + 1);
        }
        case od::json_type::number:
            return read_number(source, out);
        case od::json_type::string: {
            std::string_view text;
            if (source.get_string().get(text) != simdjson::SUCCESS) {
                return false;
            }
            out = JsonValue::from_string(std::string(text));
            return true;
        }
        case od::json_type::boolean: {
            bool flag = false;
            if (source.get_bool().get(flag) != simdjson::SUCCESS) {
                return false;
            }
            out = JsonValue::from_bool(flag);
            return true;
        }
        case od::json_type::null: {
            bool is_null = false;
            if (source.is_null().get(is_null) != simdjson::SUCCESS || !is_null) {
                return false;
            }
            out = JsonValue{};
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<JsonValue> parse_json(std::string_view bytes) {
    // A byte-order mark is not JSON; the reader would fail on it anyway, but
    // the rule is ours, so it is stated here.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        return std::nullopt;
    }
    const simdjson::padded_string padded(bytes);
    od::parser parser;
    // Room for the elements of the deepest container that is read; the
    // library checks this only in its development builds.
    od::document document;
    if (parser.allocate(padded.size(), MAX_DEPTH + 2) != simdjson::SUCCESS ||
        parser.iterate(padded).get(document) != simdjson::SUCCESS) {
        return std::nullopt;  // includes bytes that are not valid UTF-8
    }
    JsonValue value;
    if (!read_value(document, value, 0)) {
        return std::nullopt;
    }
    if (value.kind() == JsonValue::Kind::number) {
        // Numbers are taken from their token, which can leave a top-level one
        // unread (whole ones, and those too large for a double): nothing but
        // white space may stand around it.
        const std::size_t begin = bytes.find_first_not_of(JSON_SPACE);
        const std::size_t end = bytes.find_last_not_of(JSON_SPACE);
        return bytes.substr(begin, end + 1 - begin) == value.literal() ? std::optional(value)
                                                                       : std::nullopt;
    }
    // The reader is lazy: anything after the value is found only by asking
    // where it stands. At the end there is no location left.
    const char* location = nullptr;
    if (document.current_location().get(location) != simdjson::OUT_OF_BOUNDS) {
        return std::nullopt;
    }
    return value;
}

std::optional<JsonObject> parse_json_object(std::string_view bytes) {
    std::optional<JsonValue> value = parse_json(bytes);
    if (!value || value->kind() != JsonValue::Kind::object) {
        return std::nullopt;
    }
    return value->members();
}

std::string to_compact_json(const JsonValue& value, JsonCharacters characters) {
    std::string out;
    switch (value.kind()) {
        case JsonValue::Kind::null:
            return "null";
        case JsonValue::Kind::boolean:
            return value.boolean() ? "true" : "false";
        case JsonValue::Kind::number:
            return value.literal();
        case JsonValue::Kind::string:
            return json_string(value.text(), characters);
        case JsonValue::Kind::array:
            out.push_back('[');
            for (std::size_t i = 0; i < value.items().size(); ++i) {
                out += i ? "," : "";
                out += to_compact_json(value.items()[i], characters);
            }
            out.push_back(']');
            return out;
        case JsonValue::Kind::object:
            out.push_back('{');
            for (std::size_t i = 0; i < value.members().size(); ++i) {
                out += i ? "," : "";
                append_json_string(out, value.members()[i].key, characters);
                out.push_back(':');
                out += to_compact_json(value.members()[i].value, characters);
            }
            out.push_back('}');
            return out;
    }
    return out;
}

}  // namespace orlune::common

namespace orlune::common {

const JsonValue* find_member(const JsonObject& object, std::string_view key) noexcept {
    const JsonValue* found = nullptr;
    for (const JsonMember& member : object) {
        if (member.key == key) {
            found = &member.value;
        }
    }
    return found;
}

bool is_truthy(const JsonValue& value) noexcept {
    switch (value.kind()) {
        case JsonValue::Kind::null:
            return false;
        case JsonValue::Kind::boolean:
            return value.boolean();
        case JsonValue::Kind::number:
            // A whole literal of any length is zero only by its digits; the
            // double of a huge one is infinite, never zero.
            if (value.is_whole()) {
                return value.literal().find_first_not_of("-0") != std::string::npos;
            }
            return value.number() != 0.0;
        case JsonValue::Kind::string:
            return !value.text().empty();
        case JsonValue::Kind::array:
            return !value.items().empty();
        case JsonValue::Kind::object:
            return !value.members().empty();
    }
    return false;
}

std::string as_text(const JsonValue& value) {
    return value.kind() == JsonValue::Kind::string ? value.text()
                                                   : to_compact_json(value, JsonCharacters::utf8);
}

std::string truthy_text_or(const JsonValue* value, std::string_view fallback) {
    if (value == nullptr || !is_truthy(*value)) {
        return std::string(fallback);
    }
    return as_text(*value);
}

}  // namespace orlune::common
