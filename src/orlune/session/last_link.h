// SPDX-License-Identifier: MIT
#pragma once

// The stream link the user last started, kept in stream.json beside
// settings.json (whose keys stay as they are) so that the link field offers
// it again at the next start. The file is read and replaced through
// speech::SettingsFiles (a regular file of a bounded size, replaced whole
// through a temporary file). The session calls the store on its background
// thread only, never on the UI thread.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "orlune/speech/settings_files.h"

namespace orlune::session {

// A link longer than this is no link the user typed; it is neither kept nor
// offered.
inline constexpr std::size_t MAX_LAST_LINK_CHARACTERS = 2048;

// stream.json in the folder of speech::_settings_path(). Worked out at each call.
std::filesystem::path last_link_path();

// The exact text written: {"last_link": "<link>"} as indented JSON, ASCII only.
std::string format_last_link(std::string_view link);

// The link in `text`: nothing when the text is not a JSON object, has no
// "last_link" text, or one that is blank, longer than
// MAX_LAST_LINK_CHARACTERS or spans lines. Never throws.
std::optional<std::string> parse_last_link(std::string_view text);

class LastLinkStore {
public:
    virtual ~LastLinkStore() = default;
    // The link kept, or nothing (also when the file cannot be used).
    virtual std::optional<std::string> load() = 0;
    // Keeps the link; throws when it could not be kept.
    virtual void save(const std::string& link) = 0;
};

// The store in last_link_path() on `files` (null: the real file system).
std::shared_ptr<LastLinkStore> file_last_link_store(speech::SettingsFiles* files = nullptr);

}  // namespace orlune::session
