// SPDX-License-Identifier: MIT
#include "orlune/common/device_names.h"

#include <unordered_set>

#include "orlune/common/text.h"

namespace orlune::common {

namespace {

// 0xD7 and 0xF7 are the multiplication and division signs, which stand among the Latin-1 letters.
bool is_non_letter_beyond_ascii(char32_t c) {
    return (c >= 0x80 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x2BFF) ||
           (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF0F);
}

char32_t lower_latin1(char32_t c) {
    // Latin-1 capitals stand 0x20 below their small letters: 0xC4 becomes 0xE4. Letters beyond
    // Latin-1 keep their case, so their capital and small forms give different keys.
    if ((c >= 0xC0 && c <= 0xDE) && c != 0xD7) {
        return c + 0x20;
    }
    return c;
}

}  // namespace

std::string device_name_key(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    std::size_t pos = 0;
    while (pos < name.size()) {
        const char32_t c = decode_utf8(name, pos);
        if (c < 0x80) {
            const char ascii = static_cast<char>(c);
            if (ascii >= 'A' && ascii <= 'Z') {
                key.push_back(static_cast<char>(ascii - 'A' + 'a'));
            } else if ((ascii >= 'a' && ascii <= 'z') || (ascii >= '0' && ascii <= '9')) {
                key.push_back(ascii);
            }
        } else if (!is_non_letter_beyond_ascii(c) && c != 0xFFFD) {
            append_utf8(key, lower_latin1(c));
        }
    }
    return key;
}

std::vector<std::string> normalize_device_names(const std::vector<std::string>& names) {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen_keys;
    for (const std::string& raw : names) {
        std::string name = trim(raw);
        if (name.empty()) {
            continue;
        }
        // "Speakers (USB)" and "speakers usb" share the key "speakersusb", so only the first
        // stays. Names of punctuation only share the empty key, so one of them survives at most.
        if (!seen_keys.insert(device_name_key(name)).second) {
            continue;
        }
        result.push_back(std::move(name));
    }
    return result;
}

std::optional<std::size_t> match_device_name(const std::vector<std::string>& names,
                                             std::string_view wanted) {
    const std::string_view wanted_name = trim_view(wanted);
    if (wanted_name.empty() || names.empty()) {
        return std::nullopt;
    }
    const std::string wanted_key = device_name_key(wanted_name);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view listed = trim_view(names[i]);
        // Every test runs on one entry before the next, so an earlier partial match beats a later
        // exact one: "USB" against "USB Audio", "USB" gives 0.
        if (listed == wanted_name) {
            return i;
        }
        const std::string key = device_name_key(listed);
        if (key.empty() || wanted_key.empty()) {
            continue;
        }
        if (key == wanted_key || key.find(wanted_key) != std::string::npos ||
            wanted_key.find(key) != std::string::npos) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace orlune::common
