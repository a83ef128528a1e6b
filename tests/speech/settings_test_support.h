// SPDX-License-Identifier: MIT
#pragma once

// Helpers for tests that read and write the real settings file: a private
// temporary folder that the settings path points into, and environment
// variables restored at the end of the test.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "orlune/speech/credential_store.h"
#include "orlune/speech/speech_settings.h"
#include "support/portable.h"

namespace orlune::speech {

// Readable failure messages for records.
inline void PrintTo(const SpeechSettings& s, std::ostream* out) {
    *out << "{engine=\"" << engine_identifier(s.engine) << "\" voice=\"" << s.voice
         << "\" output_device=\"" << s.output_device << "\" rate=" << s.rate << " pitch=" << s.pitch
         << " volume=" << s.volume << " zavro_uri=\"" << s.zavro_uri << "\" zavro_voice=\""
         << s.zavro_voice << "\"}";
}

}  // namespace orlune::speech

namespace orlune::speech::testing {

// A settings file's text with the line ends the program writes on this
// system: CR LF on Windows, LF elsewhere.
inline std::string system_lines(std::string_view text) {
    std::string out;
    for (const char c : text) {
#ifdef _WIN32
        if (c == '\n') {
            out += '\r';
        }
#endif
        out += c;
    }
    return out;
}

// Sets (or, with nothing, unsets) an environment variable until destroyed.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : _name(name) {
        if (const char* old = std::getenv(name)) {
            _old = old;
        }
        apply(value);
    }
    ~ScopedEnv() { apply(_old); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void apply(const std::optional<std::string>& value) {
        test_support::set_environment(_name, value);
    }
    std::string _name;
    std::optional<std::string> _old;
};

// A fresh folder under the system's temporary folder, removed at the end; the
// settings path points to <folder>/config/orlune/settings.json.
class SettingsFolder {
public:
    SettingsFolder()
        : _root(test_support::make_temp_dir("orlune-settings-")),
          _appdata("APPDATA", std::nullopt),
          _xdg("XDG_CONFIG_HOME", (_root / "config").string()) {}
    ~SettingsFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(_root, ignored);
    }

    const std::filesystem::path& root() const { return _root; }
    std::filesystem::path folder() const { return _root / "config" / "orlune"; }
    std::filesystem::path file() const { return folder() / "settings.json"; }

    std::string read() const {
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void write(const std::string& bytes) const {
        std::filesystem::create_directories(folder());
        std::ofstream(file(), std::ios::binary) << bytes;
    }
    std::vector<std::string> names_in_folder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

private:
    std::filesystem::path _root;
    ScopedEnv _appdata;
    ScopedEnv _xdg;
};

// A credential store in memory; `fail` makes every operation fail.
class MemoryCredentialStore final : public CredentialStore {
public:
    std::optional<std::string> password;
    bool fail = false;
    int reads = 0;
    // The threads that wrote or removed the password.
    std::vector<std::thread::id> writers;

    std::optional<std::string> read_password() override {
        ++reads;
        if (fail) {
            throw std::runtime_error("store unavailable");
        }
        return password;
    }
    bool write_password(std::string_view value) override {
        writers.push_back(std::this_thread::get_id());
        if (fail) {
            return false;
        }
        password = std::string(value);
        return true;
    }
    bool remove_password() override {
        writers.push_back(std::this_thread::get_id());
        if (fail) {
            throw std::runtime_error("store unavailable");
        }
        password.reset();
        return true;
    }
};

}  // namespace orlune::speech::testing
