#include "orlune/speech/settings_files.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orlune::speech {

namespace {

[[noreturn]] void throw_errno(int error, const std::string& what,
                              const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

class RealSettingsFiles final : public SettingsFiles {
public:
    std::optional<std::string> read_file(const std::filesystem::path& path) override {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            return std::nullopt;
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
        std::FILE* file = std::fopen(path.c_str(), "wbx");
#endif
        if (file == nullptr) {
            throw_errno(errno, "cannot create", path);
        }
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        ok = ok && std::fflush(file) == 0;
#ifdef _WIN32
        ok = ok && _commit(_fileno(file)) == 0;
#else
        ok = ok && ::fsync(fileno(file)) == 0;
#endif
        const int error = errno;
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

}  // namespace orlune::speech
