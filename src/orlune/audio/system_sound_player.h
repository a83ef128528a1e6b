// SPDX-License-Identifier: MIT
#pragma once

// The port to the operating system's WAV file player, which plays one file at
// a time without telling when it ends (the caller times the clip itself).
// Threads: UI thread only.

#include <filesystem>
#include <optional>
#include <string>

namespace orlune::audio {

class SystemSoundPlayer {
public:
    virtual ~SystemSoundPlayer() = default;
    // Starts playing the WAV file and returns at once; the player's failure
    // text when it cannot. UI thread.
    virtual std::optional<std::string> play_file(const std::filesystem::path& path) = 0;
    // Stops whatever it plays. UI thread.
    virtual void stop() noexcept = 0;
};

}  // namespace orlune::audio
