// SPDX-License-Identifier: MIT
// The settings file: where it lives, its exact layout, loading and saving, and
// the split of the remote password into the credential store.

#include <cstdlib>

#include "orlune/common/json_text.h"
#include "orlune/common/uri.h"
#include "orlune/speech/speech_settings.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace orlune::speech {

namespace {

#ifdef _WIN32
// Turns SpeechSettings into the text of settings.json and back. Loading reads the bytes, parses
// them to an object, applies the bounds and only then puts the stored password into the URI;
// saving goes the other way, normalising first, moving the password to the credential store and
// replacing the file last. Both take the path from _settings_path, and both fall back to the real
// file system when no SettingsFiles is given.
constexpr std::string_view LINE_END = "\r\n";

// The Win32 call rather than the C runtime's: the msvcrt that mingw-w64 links
// has no _wdupenv_s, and MSVC flags _wgetenv as unsafe.
std::filesystem::path environment_path(const wchar_t* name) {
    // With no buffer the call returns the size needed, counting the closing null; 0 means the
    // variable is not set.
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    // On success the length leaves out the closing null, so it is below size. A length of size or
    // more means the value grew between the two calls, and it then counts as not set.
    if (length == 0 || length >= size) {
        return {};
    }
    value.resize(length);
    return value;
}

std::filesystem::path home_folder() {
    std::filesystem::path home = environment_path(L"USERPROFILE");
    if (home.empty()) {
        // Joined as plain text, since HOMEPATH begins with a backslash: "C:" and "\Users\me" give
        // "C:\Users\me".
        home = environment_path(L"HOMEDRIVE").native() + environment_path(L"HOMEPATH").native();
    }
    return home;
}
#else
constexpr std::string_view LINE_END = "\n";

std::filesystem::path environment_path(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both give an empty path, so callers test only for empty.
    return value == nullptr ? std::filesystem::path() : std::filesystem::path(value);
}

std::filesystem::path home_folder() {
    std::filesystem::path home = environment_path("HOME");
    if (home.empty()) {
        // No HOME: the account database knows the home folder.
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf gives -1 when the system names no limit; 16384 bytes are used then.
        std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
        passwd entry{};
        passwd* found = nullptr;
        // A user without an entry is no error to getpwuid_r: it returns 0 and leaves found null,
        // so both are tested. pw_dir points into buffer, so it is copied into home before buffer
        // goes.
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr) {
            home = found->pw_dir;
        }
    }
    return home;
}
#endif

#ifdef _WIN32
// Lets _settings_path spell each name once: a wide literal for the Win32 call, a narrow one for
// getenv.
#define ORLUNE_ENV(name) L##name
#else
#define ORLUNE_ENV(name) name
#endif

void append_line(std::string& out, std::string_view key, const std::string& value_json, bool last) {
    out += "  ";
    common::append_json_string(out, key);
    out += ": ";
    out += value_json;
    // JSON allows no comma after the last member.
    if (!last) {
        out.push_back(',');
    }
    out += LINE_END;
}

}  // namespace

namespace internal {

UriPasswordSplit split_uri_password(std::string_view uri) {
    const auto parts = common::split_uri(uri);
    // No password is told apart from an empty one: the first gives nullopt here, the second an
    // empty string below.
    if (!parts || !parts->password) {
        return {std::string(uri), std::nullopt};
    }
    return {common::uri_without_password(uri), std::string(*parts->password)};
}

std::string insert_uri_password(std::string_view uri, std::string_view password) {
    return common::uri_with_password(uri, password);
}

}  // namespace internal

std::filesystem::path _settings_path() {
    // APPDATA is looked at first on every platform; where it is not set, the path comes from
    // XDG_CONFIG_HOME, then from .config in the home folder.
    const std::filesystem::path appdata = environment_path(ORLUNE_ENV("APPDATA"));
    if (!appdata.empty()) {
        return appdata / "Orlune" / "settings.json";
    }
    std::filesystem::path base = environment_path(ORLUNE_ENV("XDG_CONFIG_HOME"));
    if (base.empty()) {
        base = home_folder() / ".config";
    }
    return base / "orlune" / "settings.json";
}

std::string format_settings_file(const SpeechSettings& settings) {
    std::string out = "{";
    out += LINE_END;
    for (std::size_t i = 0; i < SETTINGS_FIELDS.size(); ++i) {
        const SettingsField& field = SETTINGS_FIELDS[i];
        append_line(out, field.key, field_json(field, settings), i + 1 == SETTINGS_FIELDS.size());
    }
    out += "}";
    out += LINE_END;
    return out;
}

SpeechSettings load_speech_settings(CredentialStore* credentials, SettingsFiles* files,
                                    const SettingBounds& bounds,
                                    std::optional<std::string>* problem) {
    SettingsFiles& fs = files != nullptr ? *files : real_settings_files();
    // Loading never fails, but a file that is there and cannot be used is
    // worth a word: the user's choices are not in effect.
    const std::filesystem::path path = _settings_path();
    std::optional<JsonObject> object;
    std::optional<std::string> why;
    try {
        const std::optional<std::string> bytes = fs.read_file(path);
        if (!bytes) {
            // A missing file is the normal first start: defaults, with problem left untouched.
            return SpeechSettings{};
        }
        object = common::parse_json_object(*bytes);
    } catch (const SettingsFileProblem& failure) {
        why = failure.what();
    } catch (...) {
        object.reset();
    }
    if (!object) {
        // why is set only when the file could not be used at all; content that does not parse to
        // an object is reported as damaged.
        if (problem != nullptr) {
            *problem = why ? *why : path.string() + " is damaged";
        }
        return SpeechSettings{};
    }
    SpeechSettings settings = speech_settings_from_dict(*object, bounds);

    if (credentials != nullptr && common::uri_takes_password(settings.zavro_uri)) {
        std::optional<std::string> password;
        try {
            password = credentials->read_password();
        } catch (...) {
            password.reset();  // a store that cannot be read leaves the URI as it is
        }
        // An empty password counts as none and leaves the URI as the file has it.
        if (password && !password->empty()) {
            settings.zavro_uri = internal::insert_uri_password(settings.zavro_uri, *password);
        }
    }
    return settings;
}

void save_speech_settings(const SpeechSettings& settings, CredentialStore* credentials,
                          SettingsFiles* files, const SettingBounds& bounds) {
    SettingsFiles& fs = files != nullptr ? *files : real_settings_files();
    SpeechSettings copy = normalize_speech_settings(settings, bounds);

    // Split off whether or not a store was given, because format_settings_file below writes the
    // URI just as it stands in copy.
    auto split = internal::split_uri_password(copy.zavro_uri);
    copy.zavro_uri = std::move(split.uri);
    if (credentials != nullptr) {
        // Store failures are ignored: the file is written without the password
        // all the same.
        try {
            if (split.password && !split.password->empty()) {
                credentials->write_password(*split.password);
            } else {
                // Without this, a password the user has taken out of the URI would come back from
                // the store at the next load.
                credentials->remove_password();
            }
        } catch (...) {
        }
    }

    // Outside the try on purpose: a store failure is swallowed, but a failure to write the file
    // reaches the caller.
    replace_file(fs, _settings_path(), format_settings_file(copy));
}

}  // namespace orlune::speech
