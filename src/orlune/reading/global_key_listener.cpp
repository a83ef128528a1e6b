// SPDX-License-Identifier: MIT
#include "orlune/reading/global_key_listener.h"

#include <algorithm>
#include <cstddef>
#include <exception>

#include "orlune/common/errors.h"
#include "orlune/common/text.h"

namespace orlune::reading {

namespace {

// The keys the settings bind, and a line for each key left unbound against
// the user's choice.
std::vector<GlobalKeyBinding> choose_keys(const GlobalKeys& keys,
                                          std::vector<std::string>* problems) {
    std::vector<GlobalKeyBinding> bindings;
    if (!keys.enabled) {
        return bindings;
    }
    for (std::size_t i = 0; i < ALL_READING_COMMANDS.size(); ++i) {
        if (common::trim_view(keys.chords[i]).empty()) {
            continue;
        }
        const std::string_view label = reading_command_label(ALL_READING_COMMANDS[i]);
        KeyChord chord;
        try {
            chord = parse_key_chord(keys.chords[i]);
        } catch (const common::InvalidInputError&) {
            // The dialog refuses such a text; one edited into the file by hand
            // leaves its key unbound. The text itself is not repeated: it is
            // the file's, not ours to put in the log.
            if (problems != nullptr) {
                problems->push_back("The global key for \"" + std::string(label) +
                                    "\" in the reading settings is not a key; it is left unbound.");
            }
            continue;
        }
        const auto taken =
            std::find_if(bindings.begin(), bindings.end(),
                         [&](const GlobalKeyBinding& b) { return b.first == chord; });
        if (taken != bindings.end()) {
            // One key, one command: the first keeps it.
            if (problems != nullptr) {
                problems->push_back(format_key_chord(chord) + " is the global key of both \"" +
                                    std::string(reading_command_label(taken->second)) +
                                    "\" and \"" + std::string(label) +
                                    "\"; only the first has it.");
            }
            continue;
        }
        bindings.emplace_back(chord, ALL_READING_COMMANDS[i]);
    }
    return bindings;
}

}  // namespace

std::vector<GlobalKeyBinding> global_key_bindings(const GlobalKeys& keys) {
    return choose_keys(keys, nullptr);
}

std::vector<std::string> global_key_problems(const GlobalKeys& keys) {
    std::vector<std::string> problems;
    (void)choose_keys(keys, &problems);
    return problems;
}

std::string key_used_elsewhere_text(const KeyChord& chord) {
    return format_key_chord(chord) + " is used by another program.";
}

std::string key_not_on_keyboard_text(const KeyChord& chord) {
    return format_key_chord(chord) + " is not on this keyboard.";
}

std::string key_not_granted_text(const KeyChord& chord) {
    return format_key_chord(chord) + " was not given by the desktop.";
}

}  // namespace orlune::reading
