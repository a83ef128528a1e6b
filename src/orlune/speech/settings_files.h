#pragma once

// The file-system operations that reading and saving the settings file need,
// behind one small interface so that tests can make any step fail.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orlune::speech {

// Every operation may be called from any thread; implementations hold no state
// that calls share. Failures are reported by throwing std::exception types
// whose text names the path, never the file's content.
class SettingsFiles {
public:
    virtual ~SettingsFiles() = default;

    // The whole file, or nothing when it is missing or cannot be read.
    virtual std::optional<std::string> read_file(const std::filesystem::path& path) = 0;
    // Creates the folder and any missing parents; an existing folder is fine.
    virtual void create_folders(const std::filesystem::path& folder) = 0;
    // Creates a file that must not exist yet, writes all bytes and flushes them
    // to the disk before returning.
    virtual void write_new_file(const std::filesystem::path& path, std::string_view bytes) = 0;
    // Puts `from` in the place of `to` in one step, replacing an existing file.
    virtual void rename_file(const std::filesystem::path& from,
                             const std::filesystem::path& to) = 0;
    // Removes a file if it is there; never fails.
    virtual void remove_file(const std::filesystem::path& path) noexcept = 0;
};

// The real file system.
SettingsFiles& real_settings_files();

}  // namespace orlune::speech
