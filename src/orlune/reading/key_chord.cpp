// SPDX-License-Identifier: MIT
#include "orlune/reading/key_chord.h"

#include <array>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "orlune/common/errors.h"
#include "orlune/common/text.h"

namespace orlune::reading {

namespace {

using common::InvalidInputError;

// Turns the text of a key chord into a KeyChord and back. Parsing splits the text at its plus
// signs, lowers each part to ASCII lower case and tries it first as a modifier, then as a key;
// text that breaks a rule ends in an InvalidInputError whose message says which one. Formatting
// writes the modifiers in a fixed order and the key last, so "shift+ctrl+pgup" comes back as
// "Ctrl+Shift+PageUp". Both directions read the same table of named keys, and nothing is kept
// between calls.
struct NamedKeySpelling {
    NamedKey key;
    std::string_view name;  // as written by format_key_chord
    // Other spellings people type, in lower case ("" when none).
    std::string_view alias;
    std::string_view second_alias;
};

// The count must match the rows: more rows than it do not compile, while fewer leave blank entries
// at the end without an error.
constexpr std::array<NamedKeySpelling, 17> NAMED_KEYS{{
    {NamedKey::space, "Space", "", ""},
    {NamedKey::tab, "Tab", "", ""},
    {NamedKey::enter, "Enter", "return", ""},
    {NamedKey::escape, "Escape", "esc", ""},
    {NamedKey::backspace, "Backspace", "", ""},
    {NamedKey::insert, "Insert", "ins", ""},
    {NamedKey::delete_key, "Delete", "del", ""},
    {NamedKey::home, "Home", "", ""},
    {NamedKey::end, "End", "", ""},
    {NamedKey::page_up, "PageUp", "page up", "pgup"},
    {NamedKey::page_down, "PageDown", "page down", "pgdn"},
    {NamedKey::up, "Up", "", ""},
    {NamedKey::down, "Down", "", ""},
    {NamedKey::left, "Left", "", ""},
    {NamedKey::right, "Right", "", ""},
    {NamedKey::pause, "Pause", "", ""},
    {NamedKey::print_screen, "PrintScreen", "print screen", "print"},
}};

enum class Modifier { ctrl, alt, shift, super };

// Expects text already in lower case. No value means only that the part is not a modifier;
// parse_key_chord then tries it as a key.
std::optional<Modifier> modifier_named(std::string_view lower) {
    if (lower == "ctrl" || lower == "control") {
        return Modifier::ctrl;
    }
    if (lower == "alt") {
        return Modifier::alt;
    }
    if (lower == "shift") {
        return Modifier::shift;
    }
    if (lower == "super" || lower == "win" || lower == "windows" || lower == "logo") {
        return Modifier::super;
    }
    return std::nullopt;
}

std::string_view modifier_name(Modifier modifier) {
    switch (modifier) {
        case Modifier::ctrl:
            return "Ctrl";
        case Modifier::alt:
            return "Alt";
        case Modifier::shift:
            return "Shift";
        case Modifier::super:
            return "Super";
    }
    return "";
}

// Gives a reference into the caller's chord, so one piece of code can both test and set whichever
// modifier was named. Super is returned after the switch, which leaves no path without a
// reference.
bool& flag_of(KeyChord& chord, Modifier modifier) {
    switch (modifier) {
        case Modifier::ctrl:
            return chord.ctrl;
        case Modifier::alt:
            return chord.alt;
        case Modifier::shift:
            return chord.shift;
        case Modifier::super:
            break;
    }
    return chord.super;
}

// "f1" to "f24"; a number out of range is an error of its own, so that "F25"
// is not answered with the general list of key names.
std::optional<Key> function_key_named(std::string_view lower, std::string_view as_written) {
    if (lower.size() < 2 || lower[0] != 'f') {
        return std::nullopt;
    }
    int number = 0;
    const std::string_view digits = lower.substr(1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The digits must run to the end of the part, so "f5x" is no function key. A number too large
    // for an int also ends here and gets the general message, whereas "f0" and "f25" reach the
    // range check below.
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    if (number < 1 || number > MAX_FUNCTION_KEY) {
        throw InvalidInputError("\"" + std::string(as_written) +
                                "\" is not a key: function keys go from F1 to F24.");
    }
    return FunctionKey{number};
}

std::optional<Key> key_named(std::string_view lower, std::string_view as_written) {
    // Decides every one-byte part, so "f" alone is the letter F. The size counts bytes: a letter
    // outside ASCII takes several in UTF-8, matches nothing further down and is refused.
    if (lower.size() == 1) {
        const char c = lower[0];
        if (c >= 'a' && c <= 'z') {
            // Stored in upper case, so "p" and "P" give equal chords.
            return LetterKey{static_cast<char>(c - 'a' + 'A')};
        }
        if (c >= '0' && c <= '9') {
            return DigitKey{c};
        }
        return std::nullopt;
    }
    if (auto function_key = function_key_named(lower, as_written)) {
        return function_key;
    }
    // The blank aliases cannot match here, since split_parts lets no empty part through.
    for (const NamedKeySpelling& spelling : NAMED_KEYS) {
        if (lower == common::to_lower_ascii(spelling.name) || lower == spelling.alias ||
            lower == spelling.second_alias) {
            return spelling.key;
        }
    }
    return std::nullopt;
}

// The visitor needs an overload for each kind of key that Key can hold; a new kind that none of
// them takes does not compile.
std::string key_text(const Key& key) {
    struct Namer {
        std::string operator()(LetterKey letter) const { return std::string(1, letter.letter); }
        std::string operator()(DigitKey digit) const { return std::string(1, digit.digit); }
        std::string operator()(FunctionKey function) const {
            return "F" + std::to_string(function.number);
        }
        std::string operator()(NamedKey named) const {
            for (const NamedKeySpelling& spelling : NAMED_KEYS) {
                if (spelling.key == named) {
                    return std::string(spelling.name);
                }
            }
            return "?";
        }
    };
    return std::visit(Namer{}, key);
}

// The parts between the "+" signs, trimmed. "Ctrl++" and a "+" at either end
// leave an empty part; a plus key is not offered (it moves between layouts).
std::vector<std::string_view> split_parts(std::string_view text) {
    // The parts are views into the caller's text, which must outlive them.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        // For "Ctrl + P" the plus is at 5, giving "Ctrl", and the search resumes at 6, giving "P".
        // After a final plus, start equals the text's length; substr then yields an empty part,
        // which is refused.
        const std::size_t plus = text.find('+', start);
        const std::string_view part = common::trim_view(
            text.substr(start, plus == std::string_view::npos ? plus : plus - start));
        if (part.empty()) {
            throw InvalidInputError(
                "Each \"+\" must stand between two names, as in Ctrl+Alt+Shift+P.");
        }
        parts.push_back(part);
        if (plus == std::string_view::npos) {
            return parts;
        }
        start = plus + 1;
    }
}

}  // namespace

KeyChord parse_key_chord(std::string_view text) {
    // Blank text is caught first, or split_parts would answer it with a message about plus signs.
    if (common::trim_view(text).empty()) {
        throw InvalidInputError("No key is given.");
    }
    KeyChord chord;
    // Also records whether a key was seen at all, because chord.key holds some key from the start.
    // The spelling is kept as typed for the message about two keys.
    std::optional<std::string_view> key_written;
    for (const std::string_view part : split_parts(text)) {
        const std::string lower = common::to_lower_ascii(part);
        if (const auto modifier = modifier_named(lower)) {
            // Spellings of one modifier share its flag, so "Ctrl+Control+P" counts as given twice.
            bool& flag = flag_of(chord, *modifier);
            if (flag) {
                throw InvalidInputError(std::string(modifier_name(*modifier)) + " is given twice.");
            }
            flag = true;
            continue;
        }
        const std::optional<Key> key = key_named(lower, part);
        if (!key) {
            throw InvalidInputError("\"" + std::string(part) +
                                    "\" is not a key name. Use a letter, a digit, F1 to F24, "
                                    "or a name such as Space, Home or PageUp.");
        }
        // Comes after the name check, so in "Ctrl+A+Foo" the complaint is about "Foo" not being a
        // key name.
        if (key_written) {
            throw InvalidInputError("\"" + std::string(*key_written) + "\" and \"" +
                                    std::string(part) +
                                    "\" are two keys; a chord has one key besides Ctrl, Alt, "
                                    "Shift and Super.");
        }
        key_written = part;
        chord.key = *key;
    }
    if (!key_written) {
        throw InvalidInputError(
            "There is no key besides Ctrl, Alt, Shift and Super, as in Ctrl+Alt+Shift+P.");
    }
    // Shift alone is not enough: "Shift+P" is refused, while "F5" and "Shift+F5" pass because
    // function keys type no text.
    if (!chord.ctrl && !chord.alt && !chord.super &&
        !std::holds_alternative<FunctionKey>(chord.key)) {
        throw InvalidInputError(format_key_chord(chord) +
                                " needs Ctrl, Alt or Super as well: without them the key "
                                "would be taken away from typing in every program.");
    }
    return chord;
}

std::string format_key_chord(const KeyChord& chord) {
    std::string text;
    // This order fixes the written form, whatever order the user typed.
    const std::pair<bool, Modifier> modifiers[] = {
        {chord.ctrl, Modifier::ctrl},
        {chord.alt, Modifier::alt},
        {chord.shift, Modifier::shift},
        {chord.super, Modifier::super},
    };
    for (const auto& [held, modifier] : modifiers) {
        if (held) {
            text += modifier_name(modifier);
            text += '+';
        }
    }
    return text + key_text(chord.key);
}

}  // namespace orlune::reading
