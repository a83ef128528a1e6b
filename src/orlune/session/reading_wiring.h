// SPDX-License-Identifier: MIT
#pragma once

// The reading rules and the reading settings file, as the session's seams
// take them: what the program runs with (tests give their own).

#include <memory>

#include "orlune/session/line_selection.h"
#include "orlune/session/reading_settings_store.h"
#include "orlune/speech/settings_files.h"

namespace orlune::session {

// The filters, the catch-up rule and the cleaned spoken line of the reading
// library, with one line maker that remembers the last author.
LineSelection reading_line_selection();

// reading.json beside the speech settings file, through `files` (null: the
// real file system), worked out at each call.
std::shared_ptr<ReadingSettingsStore> file_reading_store(speech::SettingsFiles* files = nullptr);

}  // namespace orlune::session
