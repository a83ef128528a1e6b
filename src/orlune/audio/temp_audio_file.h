// SPDX-License-Identifier: MIT
#pragma once

// Temporary files that hold one clip each for the players that read files.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace orlune::audio {

inline constexpr std::string_view TEMP_AUDIO_PREFIX = "orlune-zavro-";

// The clip's file type as used in suffixes and messages: empty counts as
// "wav"; lower-cased; leading periods removed; every slash and backslash
// removed, so the suffix can never name another folder. Any thread.
std::string normalize_audio_ext(std::string_view file_type);

// Makes a new file in the system's temporary folder named TEMP_AUDIO_PREFIX,
// a random part and `suffix` (for example ".wav"), never reusing an existing
// file, writes the clip in full and closes it. Throws std::runtime_error
// (and leaves no file behind) when the file cannot be made or written. `folder`
// replaces the system's temporary folder when given. Any thread.
std::filesystem::path write_audio_file(std::span<const std::uint8_t> clip, std::string_view suffix,
                                       const std::filesystem::path& folder = {});

// Deletes the file; a failure (the file is still held open, or already gone)
// is ignored and the file stays. Any thread.
void remove_audio_file(const std::filesystem::path& path) noexcept;

}  // namespace orlune::audio
