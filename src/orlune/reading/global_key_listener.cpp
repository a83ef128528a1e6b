#include "orlune/reading/global_key_listener.h"

#include <cstddef>
#include <exception>

#include "orlune/common/errors.h"
#include "orlune/common/text.h"

namespace orlune::reading {

std::vector<GlobalKeyBinding> global_key_bindings(const GlobalKeys& keys) {
    std::vector<GlobalKeyBinding> bindings;
    if (!keys.enabled) {
        return bindings;
    }
    for (std::size_t i = 0; i < ALL_READING_COMMANDS.size(); ++i) {
        if (common::trim_view(keys.chords[i]).empty()) {
            continue;
        }
        try {
            bindings.emplace_back(parse_key_chord(keys.chords[i]), ALL_READING_COMMANDS[i]);
        } catch (const common::InvalidInputError&) {
            // The dialog refuses such a text; one edited into the file by hand
            // only leaves its key unbound.
        }
    }
    return bindings;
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
