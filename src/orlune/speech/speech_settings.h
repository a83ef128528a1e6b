#pragma once

// The speech settings record, its normal form and the settings file.
//
// Threads: every function here may be called from any thread. The settings
// file and the password entry have no lock of their own; their one user (the
// speaker) serialises loads and saves under its settings lock.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orlune/common/device_names.h"
#include "orlune/common/json.h"
#include "orlune/speech/credential_store.h"
#include "orlune/speech/settings_files.h"

namespace orlune::speech {

inline constexpr std::string_view ENGINE_AUTO = "auto";
inline constexpr std::string_view ENGINE_SAPI5 = "sapi5";
inline constexpr std::string_view ENGINE_ZAVRO = "zavro";

// Each engine identifier with its label, in the order the engines are offered.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> ENGINE_LABELS{{
    {ENGINE_AUTO, "Auto"},
    {ENGINE_SAPI5, "SAPI5"},
    {ENGINE_ZAVRO, "ZAVRO"},
}};

using common::DEFAULT_OUTPUT_DEVICE;
using common::JsonMember;
using common::JsonObject;
using common::JsonValue;
inline constexpr int DEFAULT_RATE = 0;
inline constexpr int DEFAULT_PITCH = 0;
inline constexpr int DEFAULT_VOLUME = 100;

// The range bounds used when the SAPI5 output type declares none.
inline constexpr int FALLBACK_MIN_RATE = -10;
inline constexpr int FALLBACK_MAX_RATE = 10;
inline constexpr int FALLBACK_MIN_PITCH = -10;
inline constexpr int FALLBACK_MAX_PITCH = 10;
inline constexpr int FALLBACK_MIN_VOLUME = 0;
inline constexpr int FALLBACK_MAX_VOLUME = 100;

// An immutable value: every change makes a new record that replaces the old
// one whole. Records cross threads by value.
struct SpeechSettings {
    std::string engine{ENGINE_AUTO};
    std::string voice;
    std::string output_device{DEFAULT_OUTPUT_DEVICE};
    int rate = DEFAULT_RATE;
    int pitch = DEFAULT_PITCH;
    int volume = DEFAULT_VOLUME;
    std::string zavro_uri;
    std::string zavro_voice;

    friend bool operator==(const SpeechSettings&, const SpeechSettings&) = default;
};

// The eight file keys in field order (the order in which the file is written).
inline constexpr std::array<std::string_view, 8> SETTINGS_KEYS{
    "engine", "voice", "output_device", "rate", "pitch", "volume", "zavro_uri", "zavro_voice"};

// Each file key with its default value, in field order.
extern const JsonObject DEFAULT_SETTINGS;

// --- Range bounds -----------------------------------------------------------

// Gives the bound of that name ("min_rate", "max_volume", ...) that the SAPI5
// output type declares, or nothing when it declares none.
using Sapi5BoundLookup = std::function<std::optional<int>(std::string_view bound_name)>;

// Connects the SAPI5 output type's declared bounds; an empty function stands
// for an unavailable SAPI5 type. Set once at start-up; any thread.
void set_sapi5_bound_lookup(Sapi5BoundLookup lookup);

// The declared bound of that name, or `fallback` when the SAPI5 type is
// unavailable or declares no such bound. Looked up anew at every call.
int _sapi5_attr(std::string_view bound_name, int fallback);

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

// The text rule: null, false, a zero or non-finite number, an empty string,
// array or object give `default_value`; a string is taken unchanged; any other
// value becomes its compact JSON text (a whole number its decimal digits).
std::string _coerce_text(const JsonValue& value, std::string_view default_value);

// The record in normal form: unknown engine -> "auto", device trimmed (blank ->
// "Default"), rate/pitch/volume clamped to the current bounds, the remote URI
// and voice trimmed; the voice is kept as it is.
SpeechSettings normalize_speech_settings(const SpeechSettings& settings);

// A record in normal form from a JSON object; a key that occurs more than once
// counts by its last occurrence, missing keys take their defaults and other
// keys are ignored.
SpeechSettings speech_settings_from_dict(const JsonObject& object);

// --- The settings file ------------------------------------------------------

// <APPDATA>/Orlune/settings.json when APPDATA is set and not empty, else
// <XDG_CONFIG_HOME or ~/.config>/orlune/settings.json. Worked out at each call.
std::filesystem::path _settings_path();

// The exact text written for a record (already split of its password).
std::string format_settings_file(const SpeechSettings& settings);

// The record in the settings file with the remote password put back from the
// store, or the default record when the file is missing, unreadable or not a
// JSON object. Never fails and never writes. `credentials` may be null (no
// store); `files` null means the real file system.
SpeechSettings load_speech_settings(CredentialStore* credentials = nullptr,
                                    SettingsFiles* files = nullptr);

// Normalizes a copy of `settings`, moves the remote password into the store
// (every store failure ignored), creates the folder and replaces the file whole
// (a temporary file in the same folder, then a rename), so that a failure
// leaves the earlier file intact. Throws std::exception on a failure to create
// the folder or write the file; its text never holds the password.
void save_speech_settings(const SpeechSettings& settings, CredentialStore* credentials = nullptr,
                          SettingsFiles* files = nullptr);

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
