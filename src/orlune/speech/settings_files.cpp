// SPDX-License-Identifier: MIT
#include "orlune/speech/settings_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orlune::speech {

namespace {

#ifndef _WIN32
// Reads the settings file within a size limit and replaces it whole through a temporary file.
// replace_file writes and flushes a randomly named file beside the target and then renames it over
// the target, so that order must stay. remove_stale_temporaries recognises leftovers by the same
// name pattern, so the naming and the matching must change together. Reading problems are thrown
// as SettingsFileProblem, failed writes as std::system_error.
[[noreturn]] void throw_problem(int error, const std::string& what,
                                const std::filesystem::path& path) {
    throw SettingsFileProblem(what + " " + path.string() + ": " +
                              std::generic_category().message(error));
}

// Closes the descriptor on every way out of read_file, the throws included. A copy would close the
// same descriptor twice, so keep it to one object.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() { ::close(fd); }
};
#endif

// Used on the writing side; the system_error keeps the error number as well as the text.
[[noreturn]] void throw_errno(int error, const std::string& what,
                              const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

class RealSettingsFiles final : public SettingsFiles {
public:
    std::optional<std::string> read_file(const std::filesystem::path& path) override {
#ifdef _WIN32
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        if (error || !std::filesystem::exists(status)) {
            return std::nullopt;
        }
        if (!std::filesystem::is_regular_file(status)) {
            throw SettingsFileProblem(path.string() + " is not a regular file");
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            throw SettingsFileProblem("cannot open " + path.string());
        }
        std::string bytes(MAX_SETTINGS_FILE_BYTES + 1, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A file shorter than the buffer sets the end and fail flags, which is the usual case
        // here; only bad means a real read error. gcount then gives the true length.
        if (in.bad()) {
            throw SettingsFileProblem("cannot read " + path.string());
        }
        bytes.resize(static_cast<std::size_t>(in.gcount()));
#else
        // Without blocking: a FIFO put in the file's place would wait for a
        // writer for ever. The type is checked on what was opened, so a
        // symbolic link to a regular file is read and one to a device is not.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist
            // either. Other errors, such as a refused permission, are reported instead of passing
            // for a missing file.
            if (errno == ENOENT || errno == ENOTDIR) {
                return std::nullopt;
            }
            throw_problem(errno, "cannot open", path);
        }
        const FileDescriptor file{fd};
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            throw_problem(errno, "cannot read", path);
        }
        if (!S_ISREG(info.st_mode)) {
            throw SettingsFileProblem(path.string() + " is not a regular file");
        }
        std::string bytes;
        char chunk[16384];
        // At exactly 65536 bytes the loop reads once more, to tell a file that just fits from one
        // that is too large. The buffer therefore never grows past 65536 + 16384 = 81920 bytes.
        while (bytes.size() <= MAX_SETTINGS_FILE_BYTES) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            // A signal interrupted the read before any byte came; nothing is lost by asking again.
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                throw_problem(errno, "cannot read", path);
            }
            if (got == 0) {
                break;
            }
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
#endif
        // Read one byte past the limit, so a file that grows meanwhile is caught too.
        if (bytes.size() > MAX_SETTINGS_FILE_BYTES) {
            throw SettingsFileProblem(path.string() + " is larger than " +
                                      std::to_string(MAX_SETTINGS_FILE_BYTES / 1024) + " KiB");
        }
        return bytes;
    }

    void create_folders(const std::filesystem::path& folder) override {
        std::filesystem::create_directories(folder);
    }

    void write_new_file(const std::filesystem::path& path, std::string_view bytes) override {
#ifdef _WIN32
        std::FILE* file = nullptr;
        if (_wfopen_s(&file, path.c_str(), L"wbx") != 0) {
            file = nullptr;
        }
#else
        // The x makes creation fail if the name is taken, so an existing file is never overwritten
        // here.
        std::FILE* file = std::fopen(path.c_str(), "wbx");
#endif
        if (file == nullptr) {
            throw_errno(errno, "cannot create", path);
        }
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // fflush hands the bytes to the system, and the sync below puts them on the disk. Both
        // must come before the caller's rename, or a crash could leave the new name on a file
        // without its content.
        ok = ok && std::fflush(file) == 0;
#ifdef _WIN32
        ok = ok && _commit(_fileno(file)) == 0;
#else
        ok = ok && ::fsync(fileno(file)) == 0;
#endif
        // Kept before fclose, which may change errno. Each step above runs only if the one before
        // it succeeded, so a failed step is the last to have set it.
        const int error = errno;
        // fclose stands first so that the file is closed even when an earlier step failed.
        ok = std::fclose(file) == 0 && ok;
        if (!ok) {
            throw_errno(error != 0 ? error : EIO, "cannot write", path);
        }
    }

    void rename_file(const std::filesystem::path& from, const std::filesystem::path& to) override {
        std::filesystem::rename(from, to);
    }

    void remove_file(const std::filesystem::path& path) noexcept override {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

}  // namespace

SettingsFiles& real_settings_files() {
    static RealSettingsFiles files;
    return files;
}

namespace {

constexpr std::string_view TEMPORARY_MARK = ".tmp-";
constexpr std::size_t TEMPORARY_DIGITS = 32;

std::filesystem::path temporary_path_beside(const std::filesystem::path& path) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::random_device random;
    std::string suffix(TEMPORARY_MARK);
    // Four draws of 32 bits give eight hexadecimal digits each, 32 in all.
    for (std::size_t i = 0; i < TEMPORARY_DIGITS / 8; ++i) {
        const unsigned bits = random();
        for (int shift = 0; shift < 32; shift += 4) {
            suffix.push_back(HEX[(bits >> shift) & 0xF]);
        }
    }
    std::filesystem::path temporary = path;
    // Appended with +=, not /, so the file lands in the same folder as the target; a rename inside
    // one folder does not cross file systems.
    temporary += suffix;
    return temporary;
}

bool is_temporary_name(std::string_view name, std::string_view of) {
    // The exact length is tested first, which also keeps the substr calls in range. For
    // "settings.json" it is 13 + 5 + 32 = 50 characters.
    if (name.size() != of.size() + TEMPORARY_MARK.size() + TEMPORARY_DIGITS ||
        !name.starts_with(of) || name.substr(of.size(), TEMPORARY_MARK.size()) != TEMPORARY_MARK) {
        return false;
    }
    const std::string_view digits = name.substr(of.size() + TEMPORARY_MARK.size());
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

void remove_stale_temporaries(const std::filesystem::path& path) noexcept {
    namespace fs = std::filesystem;
    try {
        const std::string of = path.filename().string();
        const auto before = fs::file_time_type::clock::now() - STALE_TEMPORARY_AGE;
        std::error_code error;
        for (fs::directory_iterator entry(path.parent_path(), error), end; !error && entry != end;
             entry.increment(error)) {
            std::error_code ignored;
            // The name is tested first, so other files are not examined further. symlink_status
            // does not follow links, so a link with a matching name stays. A failed
            // last_write_time returns the earliest time there is, which would look old; the test
            // of ignored after it keeps such a file.
            if (is_temporary_name(entry->path().filename().string(), of) &&
                entry->symlink_status(ignored).type() == fs::file_type::regular &&
                entry->last_write_time(ignored) < before && !ignored) {
                fs::remove(entry->path(), ignored);
            }
        }
    } catch (...) {
        // What cannot be looked at or removed stays; the next start tries again.
    }
}

void replace_file(SettingsFiles& files, const std::filesystem::path& path, std::string_view bytes) {
    files.create_folders(path.parent_path());
    // Named outside the try: if creating the folder fails, there is no temporary file to remove
    // yet.
    const std::filesystem::path temporary = temporary_path_beside(path);
    try {
        files.write_new_file(temporary, bytes);
        files.rename_file(temporary, path);
    } catch (...) {
        // Covers a half-written file as well as a failed rename. remove_file cannot throw, so the
        // first failure is the one passed on.
        files.remove_file(temporary);
        throw;
    }
}

}  // namespace orlune::speech
