// SPDX-License-Identifier: MIT
#pragma once

// ReadingSettingsStore: where the reading settings are kept between runs.
// The session calls it on its own background thread only, never on the UI
// thread, as both calls may wait on the disk.

#include <optional>
#include <string>

#include "orlune/reading/reading_settings.h"

namespace orlune::session {

struct LoadedReadingSettings {
    reading::ReadingSettings settings{};
    // Why the stored settings could not be used (the defaults are then in
    // effect); none when they were read or there were none.
    std::optional<std::string> problem{};
};

class ReadingSettingsStore {
public:
    virtual ~ReadingSettingsStore() = default;
    // The stored settings, or the defaults with the reason they are not.
    virtual LoadedReadingSettings load() = 0;
    // Keeps the settings; throws when they could not be kept.
    virtual void save(const reading::ReadingSettings& settings) = 0;
};

}  // namespace orlune::session
