// SPDX-License-Identifier: MIT
#include "orlune/session/last_link.h"

#include <algorithm>

#include "orlune/common/json.h"
#include "orlune/common/json_text.h"
#include "orlune/speech/speech_settings.h"

namespace orlune::session {

namespace {

// Keeps one link in a small JSON file and reads it back. The same test of a link guards both
// directions: save skips a link that fails it, and parse_last_link returns nothing for one found
// in the file. It counts bytes, not characters, and refuses control characters. Loading turns
// every failure into no link, while a failed write reaches the caller as an exception.
bool usable(std::string_view link) {
    return !link.empty() && link.size() <= MAX_LAST_LINK_CHARACTERS &&
           link.find_first_not_of(" \t") != std::string_view::npos &&
           std::none_of(link.begin(), link.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

class FileLastLinkStore : public LastLinkStore {
public:
    explicit FileLastLinkStore(speech::SettingsFiles& files) : _files(files) {}

    std::optional<std::string> load() override {
        try {
            if (const std::optional<std::string> bytes = _files.read_file(last_link_path())) {
                return parse_last_link(*bytes);
            }
        } catch (...) {
            // A file that cannot be used offers nothing; the next start
            // replaces it.
        }
        return std::nullopt;
    }

    void save(const std::string& link) override {
        // An unusable link is no error: the call returns and the file keeps the link it had.
        if (!usable(link)) {
            return;
        }
        const std::filesystem::path path = last_link_path();
        try {
            speech::replace_file(_files, path, format_last_link(link));
        } catch (const std::exception& failure) {
            // Adds the path, so that the message tells which file failed.
            throw std::runtime_error("cannot write " + path.string() + ": " + failure.what());
        }
    }

private:
    // Not owned: the files object must outlive the store.
    speech::SettingsFiles& _files;
};

}  // namespace

std::filesystem::path last_link_path() {
    return speech::_settings_path().parent_path() / "stream.json";
}

std::string format_last_link(std::string_view link) {
    std::string text = "{\n  \"last_link\": ";
    // Quotes and escapes the link, so a quote or backslash in it cannot break the JSON.
    common::append_json_string(text, link);
    return text + "\n}\n";
}

std::optional<std::string> parse_last_link(std::string_view text) {
    const std::optional<common::JsonObject> root = common::parse_json_object(text);
    if (!root) {
        return std::nullopt;
    }
    const common::JsonValue* value = common::find_member(*root, "last_link");
    // The order matters: the pointer is checked first, then the kind, and only then is the value
    // read as text.
    if (value == nullptr || value->kind() != common::JsonValue::Kind::string ||
        !usable(value->text())) {
        return std::nullopt;
    }
    return value->text();
}

std::shared_ptr<LastLinkStore> file_last_link_store(speech::SettingsFiles* files) {
    return std::make_shared<FileLastLinkStore>(files != nullptr ? *files
                                                                : speech::real_settings_files());
}

}  // namespace orlune::session
