// SPDX-License-Identifier: MIT
#pragma once

// The speech settings record, its normal form and the settings file.
//
// Threads: every function here may be called from any thread. The settings
// file and the password entry have no lock of their own; their one user (the
// speaker) serialises loads and saves under its settings lock.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orlune/common/device_names.h"
#include "orlune/common/json.h"
#include "orlune/speech/credential_store.h"
#include "orlune/speech/setting_bounds.h"
#include "orlune/speech/settings_files.h"

namespace orlune::speech {

// The speech engines. The settings file names them by identifier, the
// options dialog by label.
enum class Engine { automatic, sapi5, zavro };

inline constexpr std::string_view ENGINE_AUTO = "auto";
inline constexpr std::string_view ENGINE_SAPI5 = "sapi5";
inline constexpr std::string_view ENGINE_ZAVRO = "zavro";

struct EngineName {
    Engine engine;
    std::string_view identifier;
    std::string_view label;

    friend constexpr bool operator==(const EngineName&, const EngineName&) = default;
};

// Every engine with its identifier and label, in the order the engines are offered.
inline constexpr std::array<EngineName, 3> ENGINE_LABELS{{
    {Engine::automatic, ENGINE_AUTO, "Auto"},
    {Engine::sapi5, ENGINE_SAPI5, "SAPI5"},
    {Engine::zavro, ENGINE_ZAVRO, "ZAVRO"},
}};

// The engine of an identifier (exactly as written, case included), or nothing.
constexpr std::optional<Engine> engine_from_identifier(std::string_view identifier) {
    for (const EngineName& name : ENGINE_LABELS) {
        if (name.identifier == identifier) {
            return name.engine;
        }
    }
    return std::nullopt;
}

constexpr std::string_view engine_identifier(Engine engine) {
    for (const EngineName& name : ENGINE_LABELS) {
        if (name.engine == engine) {
            return name.identifier;
        }
    }
    return ENGINE_AUTO;
}

constexpr std::string_view engine_label(Engine engine) {
    for (const EngineName& name : ENGINE_LABELS) {
        if (name.engine == engine) {
            return name.label;
        }
    }
    return "Auto";
}

using common::DEFAULT_OUTPUT_DEVICE;
using common::JsonMember;
using common::JsonObject;
using common::JsonValue;
inline constexpr int DEFAULT_RATE = 0;
// Not DEFAULT_PITCH: <wingdi.h> defines a macro of that name.
inline constexpr int DEFAULT_SPEECH_PITCH = 0;
inline constexpr int DEFAULT_VOLUME = 100;

// An immutable value: every change makes a new record that replaces the old
// one whole. Records cross threads by value. The member initializers are the
// defaults of the settings file.
struct SpeechSettings {
    Engine engine = Engine::automatic;
    std::string voice;
    std::string output_device{DEFAULT_OUTPUT_DEVICE};
    int rate = DEFAULT_RATE;
    int pitch = DEFAULT_SPEECH_PITCH;
    int volume = DEFAULT_VOLUME;
    std::string zavro_uri;
    std::string zavro_voice;

    friend bool operator==(const SpeechSettings&, const SpeechSettings&) = default;
};

// --- The fields, described once ---------------------------------------------
//
// SETTINGS_FIELDS drives the defaults, the reading, the normal form and the
// writing of the record: a field added here is read, normalised and written
// without another list to keep in step.

// The engine: written as its identifier; read by the text rule, then exactly
// one of the identifiers, else Auto.
struct EngineField {
    Engine SpeechSettings::*member;
};

// How a text field is kept in normal form.
enum class TextForm {
    as_is,    // unchanged
    trimmed,  // surrounding white space removed
    device,   // trimmed, and blank is "Default"
};

// A text field: read by the text rule.
struct TextField {
    std::string SpeechSettings::*member;
    TextForm form;
};

// An integer field: read by the integer rule, limited to its bounds.
struct IntegerField {
    int SpeechSettings::*member;
    int SettingBounds::*minimum;
    int SettingBounds::*maximum;
};

struct SettingsField {
    std::string_view key;
    std::variant<EngineField, TextField, IntegerField> rule;
};

// Every field with its file key, in the order in which the file is written.
inline constexpr std::array<SettingsField, 8> SETTINGS_FIELDS{{
    {"engine", EngineField{&SpeechSettings::engine}},
    {"voice", TextField{&SpeechSettings::voice, TextForm::as_is}},
    {"output_device", TextField{&SpeechSettings::output_device, TextForm::device}},
    {"rate",
     IntegerField{&SpeechSettings::rate, &SettingBounds::min_rate, &SettingBounds::max_rate}},
    {"pitch",
     IntegerField{&SpeechSettings::pitch, &SettingBounds::min_pitch, &SettingBounds::max_pitch}},
    {"volume",
     IntegerField{&SpeechSettings::volume, &SettingBounds::min_volume, &SettingBounds::max_volume}},
    {"zavro_uri", TextField{&SpeechSettings::zavro_uri, TextForm::trimmed}},
    {"zavro_voice", TextField{&SpeechSettings::zavro_voice, TextForm::trimmed}},
}};

// The file keys in field order.
inline constexpr std::array<std::string_view, SETTINGS_FIELDS.size()> SETTINGS_KEYS = [] {
    std::array<std::string_view, SETTINGS_FIELDS.size()> keys{};
    for (std::size_t i = 0; i < SETTINGS_FIELDS.size(); ++i) {
        keys[i] = SETTINGS_FIELDS[i].key;
    }
    return keys;
}();

// Each file key with its default value, in field order.
extern const JsonObject DEFAULT_SETTINGS;

// The JSON text the settings file holds for the field of the record: a JSON
// string for the engine's identifier and for text, decimal digits for integers.
std::string field_json(const SettingsField& field, const SpeechSettings& settings);

// --- Reading rules ----------------------------------------------------------

// The integer rule: whole numbers give themselves (beyond the 64-bit range
// they saturate, which no clamp can tell apart), fractions are truncated toward
// zero, true/false give 1/0, text of an optional sign and decimal digits
// (surrounding white space ignored) gives that integer; everything else,
// non-finite numbers included, gives `default_value`.
long long _coerce_int(const JsonValue& value, long long default_value);

// The integer rule, then limited to minimum..maximum (the minimum wins when
// the two cross).
int _clamp(const JsonValue& value, int minimum, int maximum, int default_value);

// The record in normal form: device trimmed (blank -> "Default"),
// rate/pitch/volume clamped to `bounds`, the remote URI and voice trimmed; the
// voice is kept as it is.
SpeechSettings normalize_speech_settings(const SpeechSettings& settings,
                                         const SettingBounds& bounds = {});

// A record in normal form from a JSON object; a key that occurs more than once
// counts by its last occurrence, missing keys take their defaults and other
// keys are ignored. An engine that is not exactly one of the identifiers reads
// as Auto.
SpeechSettings speech_settings_from_dict(const JsonObject& object,
                                         const SettingBounds& bounds = {});

// --- The settings file ------------------------------------------------------

// <APPDATA>/Orlune/settings.json when APPDATA is set and not empty, else
// <XDG_CONFIG_HOME or ~/.config>/orlune/settings.json. Worked out at each call.
std::filesystem::path _settings_path();

// The exact text written for a record (already split of its password).
std::string format_settings_file(const SpeechSettings& settings);

// The record in the settings file, in normal form for `bounds`, with the
// remote password put back from the store, or the default record when the
// file is missing, unreadable or not a JSON object. Never fails and never
// writes. `credentials` may be null (no store); `files` null means the real
// file system. When the file is there but cannot be used (not a regular file,
// too large, unreadable, not a JSON object), `problem` (when given) receives
// why, naming the path.
SpeechSettings load_speech_settings(CredentialStore* credentials = nullptr,
                                    SettingsFiles* files = nullptr,
                                    const SettingBounds& bounds = {},
                                    std::optional<std::string>* problem = nullptr);

// Normalizes a copy of `settings` for `bounds`, moves the remote password into the store
// (every store failure ignored), creates the folder and replaces the file whole
// (a temporary file in the same folder, then a rename), so that a failure
// leaves the earlier file intact. Throws std::exception on a failure to create
// the folder or write the file; its text never holds the password.
void save_speech_settings(const SpeechSettings& settings, CredentialStore* credentials = nullptr,
                          SettingsFiles* files = nullptr, const SettingBounds& bounds = {});

namespace internal {

// A URI split of the password in its user information. `password` is set
// when the user information holds a colon; `uri` then lacks the colon and the
// password but keeps the user name and the at sign.
struct UriPasswordSplit {
    std::string uri;
    std::optional<std::string> password;
};
UriPasswordSplit split_uri_password(std::string_view uri);

// The URI with ":" + password inserted after the user name when its user
// information has no colon; otherwise the URI unchanged.
std::string insert_uri_password(std::string_view uri, std::string_view password);

}  // namespace internal

}  // namespace orlune::speech
