// SPDX-License-Identifier: MIT
#include "orlune/speech/speech_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orlune/common/json_text.h"
#include "orlune/common/text.h"

namespace orlune::speech {

// The text rule: null, false, a zero or non-finite number, an empty string,
// array or object give `default_value`; a string is taken unchanged; any other
// value becomes its compact JSON text (a whole number its decimal digits).
std::string _coerce_text(const JsonValue& value, std::string_view default_value);

namespace {

constexpr long long MAX_LONG = std::numeric_limits<long long>::max();
constexpr long long MIN_LONG = std::numeric_limits<long long>::min();

// Decimal digits with an optional sign, saturated to the 64-bit range. Nothing
// when the text is not of that form.
std::optional<long long> parse_decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // Accumulate toward the sign so that the minimum is reachable.
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c - '0';
        if (negative) {
            value = value < (MIN_LONG + digit) / 10 ? MIN_LONG : value * 10 - digit;
        } else {
            value = value > (MAX_LONG - digit) / 10 ? MAX_LONG : value * 10 + digit;
        }
    }
    return value;
}

long long truncate_saturated(double number) {
    const double whole = std::trunc(number);
    // 2^63 is exactly representable; anything at or beyond it saturates.
    if (whole >= 9223372036854775808.0) {
        return MAX_LONG;
    }
    if (whole <= -9223372036854775808.0) {
        return MIN_LONG;
    }
    return static_cast<long long>(whole);
}

int clamp_int(long long value, int minimum, int maximum) {
    return static_cast<int>(std::max<long long>(minimum, std::min<long long>(maximum, value)));
}

template <typename... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
// Spelled out for compilers without class template argument deduction for
// aggregates (clang before 17, which builds the fuzzers).
template <typename... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

// The default record: the member initializers of SpeechSettings.
const SpeechSettings DEFAULTS;

std::string normal_text(std::string_view text, TextForm form) {
    switch (form) {
        case TextForm::as_is:
            return std::string(text);
        case TextForm::trimmed:
            return common::trim(text);
        case TextForm::device: {
            std::string trimmed = common::trim(text);
            return trimmed.empty() ? std::string(DEFAULT_OUTPUT_DEVICE) : trimmed;
        }
    }
    return std::string(text);
}

JsonValue default_value(const SettingsField& field) {
    return std::visit(
        Overloaded{
            [](const EngineField& f) {
                return JsonValue::from_string(std::string(engine_identifier(DEFAULTS.*f.member)));
            },
            [](const TextField& f) { return JsonValue::from_string(DEFAULTS.*f.member); },
            [](const IntegerField& f) { return JsonValue::from_integer(DEFAULTS.*f.member); },
        },
        field.rule);
}

// Reads the field's value into the record by its rule (not yet in normal form).
void read_field(const SettingsField& field, const JsonValue& value, const SettingBounds& bounds,
                SpeechSettings& settings) {
    std::visit(Overloaded{
                   [&](const EngineField& f) {
                       const std::string identifier =
                           _coerce_text(value, engine_identifier(DEFAULTS.*f.member));
                       settings.*f.member =
                           engine_from_identifier(identifier).value_or(Engine::automatic);
                   },
                   [&](const TextField& f) {
                       settings.*f.member = _coerce_text(value, DEFAULTS.*f.member);
                   },
                   [&](const IntegerField& f) {
                       settings.*f.member =
                           _clamp(value, bounds.*f.minimum, bounds.*f.maximum, DEFAULTS.*f.member);
                   },
               },
               field.rule);
}

void normalize_field(const SettingsField& field, const SettingBounds& bounds,
                     SpeechSettings& settings) {
    std::visit(Overloaded{
                   [](const EngineField&) {},  // every Engine value is one of the engines
                   [&](const TextField& f) {
                       settings.*f.member = normal_text(settings.*f.member, f.form);
                   },
                   [&](const IntegerField& f) {
                       settings.*f.member =
                           clamp_int(settings.*f.member, bounds.*f.minimum, bounds.*f.maximum);
                   },
               },
               field.rule);
}

}  // namespace

const JsonObject DEFAULT_SETTINGS = [] {
    JsonObject object;
    for (const SettingsField& field : SETTINGS_FIELDS) {
        object.push_back({std::string(field.key), default_value(field)});
    }
    return object;
}();

std::string field_json(const SettingsField& field, const SpeechSettings& settings) {
    return std::visit(
        Overloaded{
            [&](const EngineField& f) {
                return common::json_string(engine_identifier(settings.*f.member));
            },
            [&](const TextField& f) { return common::json_string(settings.*f.member); },
            [&](const IntegerField& f) { return std::to_string(settings.*f.member); },
        },
        field.rule);
}

long long _coerce_int(const JsonValue& value, long long default_value) {
    switch (value.kind()) {
        case JsonValue::Kind::boolean:
            return value.boolean() ? 1 : 0;
        case JsonValue::Kind::number:
            if (value.is_whole()) {
                return parse_decimal(value.literal()).value_or(default_value);
            }
            if (!std::isfinite(value.number())) {
                return default_value;
            }
            return truncate_saturated(value.number());
        case JsonValue::Kind::string:
            return parse_decimal(common::trim_view(value.text())).value_or(default_value);
        case JsonValue::Kind::null:
        case JsonValue::Kind::array:
        case JsonValue::Kind::object:
            break;
    }
    return default_value;
}

int _clamp(const JsonValue& value, int minimum, int maximum, int default_value) {
    return clamp_int(_coerce_int(value, default_value), minimum, maximum);
}

std::string _coerce_text(const JsonValue& value, std::string_view default_value) {
    // A fraction beyond a double's range has no value to stand for.
    const bool out_of_range = value.kind() == JsonValue::Kind::number && !value.is_whole() &&
                              !std::isfinite(value.number());
    if (!common::is_truthy(value) || out_of_range) {
        return std::string(default_value);
    }
    return value.kind() == JsonValue::Kind::string ? value.text() : common::to_compact_json(value);
}

SpeechSettings normalize_speech_settings(const SpeechSettings& settings,
                                         const SettingBounds& bounds) {
    SpeechSettings normal = settings;
    for (const SettingsField& field : SETTINGS_FIELDS) {
        normalize_field(field, bounds, normal);
    }
    return normal;
}

SpeechSettings speech_settings_from_dict(const JsonObject& object, const SettingBounds& bounds) {
    SpeechSettings settings;
    // Members in file order: a later occurrence of a key overlays an earlier one.
    for (const JsonMember& member : object) {
        for (const SettingsField& field : SETTINGS_FIELDS) {
            if (member.key == field.key) {
                read_field(field, member.value, bounds, settings);
            }
        }
    }
    return normalize_speech_settings(settings, bounds);
}

}  // namespace orlune::speech
