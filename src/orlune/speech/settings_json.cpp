#include "orlune/speech/settings_json.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "orlune/common/json_text.h"
#include "orlune/common/text.h"

namespace orlune::speech {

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
constexpr int kMaxDepth = 1024;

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

bool read_value(od::value value, JsonValue& out, int depth);

bool read_number(od::value value, JsonValue& out) {
    const std::string_view literal = common::trim_view(value.raw_json_token());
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
    } else if (value.get_double().get(number) != simdjson::SUCCESS) {
        // The syntax is valid, so the literal is too large for a double.
        number = std::numeric_limits<double>::infinity();
    }
    out = JsonValue::from_literal(std::string(literal), number);
    return true;
}

bool read_array(od::value value, JsonValue& out, int depth) {
    od::array array;
    if (value.get_array().get(array) != simdjson::SUCCESS) {
        return false;
    }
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

template <typename Object>
bool read_members(Object& object, std::vector<JsonMember>& members, int depth) {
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

// `depth` is the nesting level of the container that holds `value`.
bool read_value(od::value value, JsonValue& out, int depth) {
    od::json_type type;
    if (value.type().get(type) != simdjson::SUCCESS) {
        return false;
    }
    if ((type == od::json_type::object || type == od::json_type::array) && depth >= kMaxDepth) {
        return false;
    }
    switch (type) {
        case od::json_type::object: {
            od::object object;
            std::vector<JsonMember> members;
            if (value.get_object().get(object) != simdjson::SUCCESS ||
                !read_members(object, members, depth + 1)) {
                return false;
            }
            out = JsonValue::from_object(std::move(members));
            return true;
        }
        case od::json_type::array:
            return read_array(value, out, depth + 1);
        case od::json_type::number:
            return read_number(value, out);
        case od::json_type::string: {
            std::string_view text;
            if (value.get_string().get(text) != simdjson::SUCCESS) {
                return false;
            }
            out = JsonValue::from_string(std::string(text));
            return true;
        }
        case od::json_type::boolean: {
            bool flag = false;
            if (value.get_bool().get(flag) != simdjson::SUCCESS) {
                return false;
            }
            out = JsonValue::from_bool(flag);
            return true;
        }
        case od::json_type::null: {
            bool is_null = false;
            if (value.is_null().get(is_null) != simdjson::SUCCESS || !is_null) {
                return false;
            }
            out = JsonValue{};
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<JsonObject> parse_json_object(std::string_view bytes) {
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
    if (parser.allocate(padded.size(), kMaxDepth + 2) != simdjson::SUCCESS ||
        parser.iterate(padded).get(document) != simdjson::SUCCESS) {
        return std::nullopt;  // includes bytes that are not valid UTF-8
    }
    od::json_type type;
    if (document.type().get(type) != simdjson::SUCCESS || type != od::json_type::object) {
        return std::nullopt;
    }
    od::object object;
    JsonObject members;
    if (document.get_object().get(object) != simdjson::SUCCESS ||
        !read_members(object, members, 1)) {
        return std::nullopt;
    }
    // The reader is lazy: anything after the object is found only by asking
    // where it stands. At the end there is no location left.
    const char* location = nullptr;
    if (document.current_location().get(location) != simdjson::OUT_OF_BOUNDS) {
        return std::nullopt;
    }
    return members;
}

std::string to_compact_json(const JsonValue& value) {
    std::string out;
    switch (value.kind()) {
        case JsonValue::Kind::null:
            return "null";
        case JsonValue::Kind::boolean:
            return value.boolean() ? "true" : "false";
        case JsonValue::Kind::number:
            return value.literal();
        case JsonValue::Kind::string:
            return common::json_string(value.text());
        case JsonValue::Kind::array:
            out.push_back('[');
            for (std::size_t i = 0; i < value.items().size(); ++i) {
                out += i ? "," : "";
                out += to_compact_json(value.items()[i]);
            }
            out.push_back(']');
            return out;
        case JsonValue::Kind::object:
            out.push_back('{');
            for (std::size_t i = 0; i < value.members().size(); ++i) {
                out += i ? "," : "";
                common::append_json_string(out, value.members()[i].key);
                out.push_back(':');
                out += to_compact_json(value.members()[i].value);
            }
            out.push_back('}');
            return out;
    }
    return out;
}

}  // namespace orlune::speech
