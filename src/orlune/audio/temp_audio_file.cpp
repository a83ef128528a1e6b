// SPDX-License-Identifier: MIT
#include "orlune/audio/temp_audio_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <system_error>

#include "orlune/common/text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orlune::audio {
namespace {

// Gives a clip a file of its own for players that read files. write_audio_file joins the prefix, a
// random part and the suffix, creates that name exclusively, tries another random part when the
// name is taken, and writes and closes the file before it hands the path back. From then on the
// caller owns the file and ends its life with remove_audio_file. normalize_audio_ext prepares the
// type text that goes into the suffix.
std::string random_part() {
    static constexpr char HEX[] = "0123456789abcdef";
    std::random_device device;
    std::string part;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t value = device();
        // Only the low 16 bits of a draw are used, lowest digit first: 0x12AB adds "ba21". Four
        // draws make 16 hex digits.
        for (int j = 0; j < 4; ++j) {
            part += HEX[value & 0xF];
            value >>= 4;
        }
    }
    return part;
}

// Opens a new file for writing, failing with EEXIST when the name is taken.
int open_exclusive(const std::filesystem::path& path) {
#ifdef _WIN32
    int fd = -1;
    // Binary mode keeps the C runtime from turning a 0x0A byte of the clip into 0x0D 0x0A.
    _wsopen_s(&fd, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYNO,
              _S_IREAD | _S_IWRITE);
    return fd;
#else
    // O_EXCL makes the check and the creation one step, so two callers cannot both get the name;
    // mode 0600 gives access to the owner alone.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
#endif
}

bool write_all(int fd, std::span<const std::uint8_t> clip) {
    std::size_t done = 0;
    while (done < clip.size()) {
#ifdef _WIN32
        // _write takes an unsigned count but returns an int, so chunks of at most 1 GiB keep the
        // result in range.
        const auto chunk =
            static_cast<unsigned>(std::min<std::size_t>(clip.size() - done, 1u << 30));
        const int written = _write(fd, clip.data() + done, chunk);
#else
        const ssize_t written = ::write(fd, clip.data() + done, clip.size() - done);
#endif
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

int close_fd(int fd) {
#ifdef _WIN32
    return _close(fd);
#else
    return ::close(fd);
#endif
}

}  // namespace

std::string normalize_audio_ext(std::string_view file_type) {
    std::string lowered = common::to_lower_ascii(file_type.empty() ? "wav" : file_type);
    std::size_t start = lowered.find_first_not_of('.');
    std::string ext;
    // A text of periods alone has no start, so the loop is skipped and the result is empty;
    // "..WAV" gives "wav".
    for (std::size_t i = start == std::string::npos ? lowered.size() : start; i < lowered.size();
         ++i) {
        if (lowered[i] != '/' && lowered[i] != '\\') {
            ext += lowered[i];
        }
    }
    return ext;
}

std::filesystem::path write_audio_file(std::span<const std::uint8_t> clip, std::string_view suffix,
                                       const std::filesystem::path& folder) {
    const std::filesystem::path dir =
        folder.empty() ? std::filesystem::temp_directory_path() : folder;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path path =
            dir / (std::string(TEMP_AUDIO_PREFIX) + random_part() + std::string(suffix));
        const int fd = open_exclusive(path);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            throw std::runtime_error(std::error_code(errno, std::generic_category()).message());
        }
        const bool written = write_all(fd, clip);
        const int saved_errno = errno;
        // Closed even after a failed write, and before the removal, since Windows can refuse to
        // delete an open file; a failed close counts as a failed write.
        const bool closed = close_fd(fd) == 0;
        if (!written || !closed) {
            remove_audio_file(path);
            throw std::runtime_error(
                std::error_code(written ? errno : saved_errno, std::generic_category()).message());
        }
        return path;
    }
    throw std::runtime_error("no unused temporary file name was found");
}

void remove_audio_file(const std::filesystem::path& path) noexcept {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace orlune::audio
