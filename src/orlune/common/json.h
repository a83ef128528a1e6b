// SPDX-License-Identifier: MIT
#pragma once

// The one home of JSON values read from outside (the settings file and the
// remote service's messages): the value type, the strict reader, the compact
// writer and the rules for taking a value (last occurrence of a key, falsy
// values, a value as text). Values keep their number literals as written, so
// that whole numbers of any size survive and the text form of a number is the
// one that was read. The string writer itself is in json_text.h.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/common/json_text.h"

namespace orlune::common {

struct JsonMember;

// One JSON value of any kind. Plain value; safe to copy between threads.
class JsonValue {
public:
    enum class Kind { null, boolean, number, string, array, object };

    JsonValue() = default;  // null

    static JsonValue from_bool(bool value);
    static JsonValue from_integer(long long value);
    // A number given by its value; written in the shortest form that reads back
    // as the same value. A value that is not finite stands for a literal too
    // large for a double.
    static JsonValue from_double(double value);
    // A number as read: its literal (valid JSON number syntax) and its value as
    // a double (infinite when the literal is too large for one).
    static JsonValue from_literal(std::string literal, double value);
    static JsonValue from_string(std::string text);
    static JsonValue from_array(std::vector<JsonValue> items);
    static JsonValue from_object(std::vector<JsonMember> members);

    Kind kind() const noexcept { return _kind; }
    bool boolean() const noexcept { return _boolean; }
    // Numbers: the literal, its value, and whether the literal is an integer
    // (no fraction, no exponent).
    const std::string& literal() const noexcept { return _text; }
    double number() const noexcept { return _number; }
    bool is_whole() const noexcept { return _whole; }
    // Strings: the unescaped UTF-8 text.
    const std::string& text() const noexcept { return _text; }
    const std::vector<JsonValue>& items() const noexcept { return _items; }
    const std::vector<JsonMember>& members() const noexcept { return _members; }

private:
    Kind _kind = Kind::null;
    bool _boolean = false;
    double _number = 0.0;
    bool _whole = false;
    std::string _text;
    std::vector<JsonValue> _items;
    std::vector<JsonMember> _members;
};

// A key and its value; an object keeps every occurrence of a key, in order.
struct JsonMember {
    std::string key;
    JsonValue value;
};

using JsonObject = std::vector<JsonMember>;

// Reads `bytes` as one JSON document. Nothing when the bytes are not valid
// UTF-8, start with a byte-order mark, are not valid JSON anywhere in the
// document (including content after the value) or nest deeper than 1024
// levels. Any thread.
std::optional<JsonValue> parse_json(std::string_view bytes);

// The same for a document with an object at the top level; nothing for any
// other kind. Any thread.
std::optional<JsonObject> parse_json_object(std::string_view bytes);

// The value as compact JSON text, numbers as their literals; ASCII only
// unless `characters` keeps the characters outside ASCII.
std::string to_compact_json(const JsonValue& value,
                            JsonCharacters characters = JsonCharacters::ascii);

// The value of the last member with that key (the one that JSON readers
// commonly keep), or null when there is none.
const JsonValue* find_member(const JsonObject& object, std::string_view key) noexcept;

// False for null, false, a number equal to zero and the empty string, array
// or object; true for every other value.
bool is_truthy(const JsonValue& value) noexcept;

// A value taken as text for the user: a string's text unchanged, any other
// value as its compact JSON with the characters outside ASCII kept.
std::string as_text(const JsonValue& value);

// The value taken as text, or `fallback` when it is missing (null) or falsy.
std::string truthy_text_or(const JsonValue* value, std::string_view fallback);

}  // namespace orlune::common
