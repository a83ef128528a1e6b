#include "orlune/speech/speech_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "orlune/common/text.h"

namespace orlune::speech {

const JsonObject DEFAULT_SETTINGS{
    {"engine", JsonValue::from_string(std::string(ENGINE_AUTO))},
    {"voice", JsonValue::from_string("")},
    {"output_device", JsonValue::from_string(std::string(DEFAULT_OUTPUT_DEVICE))},
    {"rate", JsonValue::from_integer(DEFAULT_RATE)},
    {"pitch", JsonValue::from_integer(DEFAULT_PITCH)},
    {"volume", JsonValue::from_integer(DEFAULT_VOLUME)},
    {"zavro_uri", JsonValue::from_string("")},
    {"zavro_voice", JsonValue::from_string("")},
};

namespace {

std::mutex bound_lookup_mutex;
Sapi5BoundLookup bound_lookup;

constexpr long long kMaxLong = std::numeric_limits<long long>::max();
constexpr long long kMinLong = std::numeric_limits<long long>::min();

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
            value = value < (kMinLong + digit) / 10 ? kMinLong : value * 10 - digit;
        } else {
            value = value > (kMaxLong - digit) / 10 ? kMaxLong : value * 10 + digit;
        }
    }
    return value;
}

long long truncate_saturated(double number) {
    const double whole = std::trunc(number);
    // 2^63 is exactly representable; anything at or beyond it saturates.
    if (whole >= 9223372036854775808.0) {
        return kMaxLong;
    }
    if (whole <= -9223372036854775808.0) {
        return kMinLong;
    }
    return static_cast<long long>(whole);
}

bool is_zero_number(const JsonValue& value) {
    if (value.is_whole()) {
        return value.literal().find_first_not_of("-0") == std::string::npos;
    }
    return value.number() == 0.0;
}

int clamp_int(long long value, int minimum, int maximum) {
    return static_cast<int>(std::max<long long>(minimum, std::min<long long>(maximum, value)));
}

std::string normalize_device(std::string_view device) {
    std::string trimmed = common::trim(device);
    return trimmed.empty() ? std::string(DEFAULT_OUTPUT_DEVICE) : trimmed;
}

struct Bounds {
    int minimum;
    int maximum;
};

Bounds rate_bounds() {
    return {_sapi5_attr("min_rate", FALLBACK_MIN_RATE), _sapi5_attr("max_rate", FALLBACK_MAX_RATE)};
}
Bounds pitch_bounds() {
    return {_sapi5_attr("min_pitch", FALLBACK_MIN_PITCH),
            _sapi5_attr("max_pitch", FALLBACK_MAX_PITCH)};
}
Bounds volume_bounds() {
    return {_sapi5_attr("min_volume", FALLBACK_MIN_VOLUME),
            _sapi5_attr("max_volume", FALLBACK_MAX_VOLUME)};
}

}  // namespace

void set_sapi5_bound_lookup(Sapi5BoundLookup lookup) {
    const std::lock_guard lock(bound_lookup_mutex);
    bound_lookup = std::move(lookup);
}

int _sapi5_attr(std::string_view bound_name, int fallback) {
    Sapi5BoundLookup lookup;
    {
        const std::lock_guard lock(bound_lookup_mutex);
        lookup = bound_lookup;
    }
    if (!lookup) {
        return fallback;
    }
    // The library is a platform component: a failure to read a bound counts
    // as no bound declared.
    try {
        return lookup(bound_name).value_or(fallback);
    } catch (...) {
        return fallback;
    }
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
    switch (value.kind()) {
        case JsonValue::Kind::null:
            return std::string(default_value);
        case JsonValue::Kind::boolean:
            return value.boolean() ? "true" : std::string(default_value);
        case JsonValue::Kind::number:
            if ((!value.is_whole() && !std::isfinite(value.number())) || is_zero_number(value)) {
                return std::string(default_value);
            }
            return value.literal();
        case JsonValue::Kind::string:
            return value.text().empty() ? std::string(default_value) : value.text();
        case JsonValue::Kind::array:
            return value.items().empty() ? std::string(default_value) : to_compact_json(value);
        case JsonValue::Kind::object:
            return value.members().empty() ? std::string(default_value) : to_compact_json(value);
    }
    return std::string(default_value);
}

SpeechSettings normalize_speech_settings(const SpeechSettings& settings) {
    SpeechSettings normal;
    normal.engine = settings.engine;
    normal.voice = settings.voice;
    normal.output_device = normalize_device(settings.output_device);
    const Bounds rate = rate_bounds();
    const Bounds pitch = pitch_bounds();
    const Bounds volume = volume_bounds();
    normal.rate = clamp_int(settings.rate, rate.minimum, rate.maximum);
    normal.pitch = clamp_int(settings.pitch, pitch.minimum, pitch.maximum);
    normal.volume = clamp_int(settings.volume, volume.minimum, volume.maximum);
    normal.zavro_uri = common::trim(settings.zavro_uri);
    normal.zavro_voice = common::trim(settings.zavro_voice);
    return normal;
}

SpeechSettings speech_settings_from_dict(const JsonObject& object) {
    // The defaults overlaid by every member; a later occurrence of a key
    // overlays an earlier one.
    std::array<const JsonValue*, SETTINGS_KEYS.size()> values{};
    for (const JsonObject* source : {&DEFAULT_SETTINGS, &object}) {
        for (const JsonMember& member : *source) {
            const auto key = std::find(SETTINGS_KEYS.begin(), SETTINGS_KEYS.end(), member.key);
            if (key != SETTINGS_KEYS.end()) {
                values[static_cast<std::size_t>(key - SETTINGS_KEYS.begin())] = &member.value;
            }
        }
    }
    const Bounds rate = rate_bounds();
    const Bounds pitch = pitch_bounds();
    const Bounds volume = volume_bounds();
    SpeechSettings settings;
    settings.engine =
        engine_from_identifier(_coerce_text(*values[0], ENGINE_AUTO)).value_or(Engine::automatic);
    settings.voice = _coerce_text(*values[1], "");
    settings.output_device = _coerce_text(*values[2], DEFAULT_OUTPUT_DEVICE);
    settings.rate = _clamp(*values[3], rate.minimum, rate.maximum, DEFAULT_RATE);
    settings.pitch = _clamp(*values[4], pitch.minimum, pitch.maximum, DEFAULT_PITCH);
    settings.volume = _clamp(*values[5], volume.minimum, volume.maximum, DEFAULT_VOLUME);
    settings.zavro_uri = _coerce_text(*values[6], "");
    settings.zavro_voice = _coerce_text(*values[7], "");
    return normalize_speech_settings(settings);
}

}  // namespace orlune::speech
