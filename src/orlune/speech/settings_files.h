// SPDX-License-Identifier: MIT
#pragma once

// The file-system operations that reading and saving the settings file need,
// behind one small interface so that tests can make any step fail.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orlune::speech {

// The real file is well under 1 KiB; anything larger is not a settings file
// (a link to a device, a log written in its place) and is not read whole.
inline constexpr std::size_t MAX_SETTINGS_FILE_BYTES = 64 * 1024;

// The settings file is there but cannot be used: not a regular file, larger
// than MAX_SETTINGS_FILE_BYTES, or unreadable. The text names the path.
class SettingsFileProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every operation may be called from any thread; implementations hold no state
// that calls share. Failures are reported by throwing std::exception types
// whose text names the path, never the file's content.
class SettingsFiles {
public:
    virtual ~SettingsFiles() = default;

    // The whole file, or nothing when it is missing. Throws SettingsFileProblem
    // when something is there that is not a regular file of at most
    // MAX_SETTINGS_FILE_BYTES, or cannot be read; never blocks on a FIFO.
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

// How old a temporary file of replace_file must be to count as left behind
// by a save that never ended (the program was killed): a save takes well
// under a second, and a younger one may be the save of another Orlune
// running now.
inline constexpr std::chrono::seconds STALE_TEMPORARY_AGE{60};

// Removes from the real file system the temporary files replace_file left
// beside `path` (its name, ".tmp-" and 32 hexadecimal digits, a regular file)
// that are older than STALE_TEMPORARY_AGE. Anything else stays. Never fails;
// may wait on the disk, so never on the UI thread.
void remove_stale_temporaries(const std::filesystem::path& path) noexcept;

// Creates the folder of `path` and replaces the file whole: the bytes go to a
// new temporary file beside it, which then takes its place in one step, so
// that a failure leaves the earlier file intact (the temporary file is
// removed and the failure passed on).
void replace_file(SettingsFiles& files, const std::filesystem::path& path, std::string_view bytes);

}  // namespace orlune::speech
