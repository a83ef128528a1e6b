// SPDX-License-Identifier: MIT
#pragma once

// KeyChord: one key pressed together with modifiers, as a global key is
// written in the reading settings ("Ctrl+Alt+Shift+P"). A plain value; every
// function here runs on any thread.

#include <compare>
#include <string>
#include <string_view>
#include <variant>

namespace orlune::reading {

struct LetterKey {
    char letter = 'A';  // 'A' to 'Z'
    auto operator<=>(const LetterKey&) const = default;
};

struct DigitKey {
    char digit = '0';  // '0' to '9', the keys above the letters
    auto operator<=>(const DigitKey&) const = default;
};

struct FunctionKey {
    int number = 1;  // F1 to F24
    auto operator<=>(const FunctionKey&) const = default;
};

// The keys with a name of their own. The same key on every layout, unlike
// punctuation, which moves between layouts.
enum class NamedKey {
    space,
    tab,
    enter,
    escape,
    backspace,
    insert,
    delete_key,
    home,
    end,
    page_up,
    page_down,
    up,
    down,
    left,
    right,
    pause,
    print_screen,
};

using Key = std::variant<LetterKey, DigitKey, FunctionKey, NamedKey>;

struct KeyChord {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool super = false;  // the Windows key, called Super or Logo on Linux desktops
    Key key{};

    auto operator<=>(const KeyChord&) const = default;
};

inline constexpr int MAX_FUNCTION_KEY = 24;

// Reads a chord text: modifiers (Ctrl, Alt, Shift, Super) in any order and one
// key, joined by "+", names in any case, spaces around the names allowed.
// Letters, digits, F1 to F24 and the named keys ("Space", "Home", "PageUp"…).
// A chord needs Ctrl, Alt or Super unless its key is a function key: a global
// key would otherwise take a plain letter away from typing everywhere. Throws
// common::InvalidInputError whose text says what is wrong, for the user.
KeyChord parse_key_chord(std::string_view text);

// The chord in its usual spelling: "Ctrl+Alt+Shift+Super+" in that order,
// then the key ("P", "5", "F12", "PageUp"). parse_key_chord reads it back.
std::string format_key_chord(const KeyChord& chord);

}  // namespace orlune::reading
