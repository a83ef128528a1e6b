// SPDX-License-Identifier: MIT
#pragma once

// reading.json: the reading settings in their own file beside settings.json,
// so that the speech settings file keeps exactly its keys. Every function is
// synchronous and may run on any thread; the file system is reached only
// through speech::SettingsFiles (regular files of a bounded size, replaced
// whole through a temporary file).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orlune/reading/reading_settings.h"
#include "orlune/speech/settings_files.h"

namespace orlune::reading {

// Limits of the numbers in the file; a number outside them is clamped.
inline constexpr int MIN_BEHIND_SECONDS = 5;
inline constexpr int MAX_BEHIND_SECONDS = 3600;
// CleanSpeech::max_characters is 0 (no limit) or within these.
inline constexpr int MIN_SPOKEN_CHARACTERS = 20;
inline constexpr int MAX_SPOKEN_CHARACTERS = 2000;
inline constexpr int MIN_VOICE_VALUE = -100;
inline constexpr int MAX_VOICE_VALUE = 100;

// reading.json in the folder of speech::_settings_path(). Worked out at each call.
std::filesystem::path reading_settings_path();

// The exact text written for `settings`: a JSON object with one key per
// field, a nested object per group, two spaces of indentation; texts in UTF-8
// as they are (an escape would take up to six bytes for each character, and
// the file's size is bounded), control characters, quotes and backslashes
// escaped.
std::string format_reading_settings(const ReadingSettings& settings);

// The settings in `text`, field by field: unknown keys are ignored, a key
// given twice counts by its last occurrence, a missing field or one of the
// wrong type takes its default, a number out of range is clamped to the
// limits above (fractions truncated), list entries that are no text or blank
// are dropped. Throws std::invalid_argument when the text is not one JSON
// object.
ReadingSettings parse_reading_settings(std::string_view text);

struct ReadingSettingsLoad {
    ReadingSettings settings;
    // Why the file could not be used (one line naming the path); nothing when
    // it was read or is not there yet.
    std::optional<std::string> problem;
};

// The settings in the file at `path`: the defaults without a problem when it
// is missing, the defaults with a problem when it is damaged or unusable
// (not a regular file, too large, unreadable, not a JSON object). Never throws.
ReadingSettingsLoad load_reading_settings(speech::SettingsFiles& files,
                                          const std::filesystem::path& path);

// Whether the text written for `settings` is one the loader reads: at most
// speech::MAX_SETTINGS_FILE_BYTES.
bool fits_reading_settings_file(const ReadingSettings& settings);

// Creates the folder and replaces the file whole (a temporary file beside it,
// then a rename), so that a failure leaves the earlier file intact. Settings
// that do not fit (fits_reading_settings_file) are refused before anything is
// written. Throws std::runtime_error naming the path on failure.
void save_reading_settings(speech::SettingsFiles& files, const std::filesystem::path& path,
                           const ReadingSettings& settings);

}  // namespace orlune::reading
