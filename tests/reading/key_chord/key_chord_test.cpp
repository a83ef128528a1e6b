// SPDX-License-Identifier: MIT
#include "orlune/reading/key_chord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orlune/common/errors.h"
#include "orlune/reading/global_key_listener.h"

namespace orlune::reading {
namespace {

// Settles how a typed text becomes a key chord and how a set of chords becomes the global keys
// that are bound. parse_key_chord either reads a text or throws InvalidInputError with a message
// for the user, and format_key_chord writes the chord back in one fixed spelling.
// global_key_bindings pairs the chords with their commands, leaving out those that are off,
// unreadable or already taken, and global_key_problems explains the unreadable and taken ones.
TEST(KeyChord, ReadsModifiersInAnyOrderAndCaseAndWritesTheUsualSpelling) {
    struct Case {
        const char* text;
        const char* formatted;
    };
    const Case cases[] = {
        {"Ctrl+Alt+Shift+P", "Ctrl+Alt+Shift+P"},
        {"shift+ALT+ctrl+p", "Ctrl+Alt+Shift+P"},
        {"  Control + Alt + 5 ", "Ctrl+Alt+5"},
        {"F9", "F9"},  // function keys may stand alone
        {"Alt+f24", "Alt+F24"},
        {"Ctrl+Alt+Page Up", "Ctrl+Alt+PageUp"},
        {"ctrl+alt+pgdn", "Ctrl+Alt+PageDown"},
        {"Ctrl+Alt+Return", "Ctrl+Alt+Enter"},
        {"Logo+Space", "Super+Space"},
        {"P+Ctrl+Alt", "Ctrl+Alt+P"},
        {"Ctrl+Alt+Shift+Super+Print", "Ctrl+Alt+Shift+Super+PrintScreen"},
    };
    for (const Case& c : cases) {
        const KeyChord chord = parse_key_chord(c.text);
        EXPECT_EQ(format_key_chord(chord), c.formatted) << c.text;
        // The fixed spelling must read back as the same chord, so that it can be stored:
        // "ctrl+alt+pgdn" is written as "Ctrl+Alt+PageDown", and both have to mean one key.
        EXPECT_EQ(parse_key_chord(format_key_chord(chord)), chord) << c.text;
    }
}

TEST(KeyChord, ReadsTheFieldsOfTheChord) {
    const KeyChord chord = parse_key_chord("Ctrl+Shift+Super+Delete");
    EXPECT_TRUE(chord.ctrl);
    EXPECT_FALSE(chord.alt);
    EXPECT_TRUE(chord.shift);
    EXPECT_TRUE(chord.super);
    EXPECT_EQ(chord.key, Key{NamedKey::delete_key});
    EXPECT_EQ(parse_key_chord("Alt+Q").key, Key{LetterKey{'Q'}});
    // A digit is kept as its character, '0' and not 0, whereas a function key is kept as its
    // number.
    EXPECT_EQ(parse_key_chord("Alt+0").key, Key{DigitKey{'0'}});
    EXPECT_EQ(parse_key_chord("Alt+F12").key, Key{FunctionKey{12}});
}

TEST(KeyChord, RefusesBadTextsWithAReasonTheUserCanActOn) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Win is another name for Super, so "Super+Win+F1" repeats a modifier just as "Ctrl+ctrl+P"
    // does. Shift alone is not enough for P or any other typing key, while a function key needs no
    // modifier at all.
    const Case cases[] = {
        {"", "No key is given."},
        {"Ctrl+Alt+", "Each \"+\" must stand between two names, as in Ctrl+Alt+Shift+P."},
        {"Ctrl++P", "Each \"+\" must stand between two names, as in Ctrl+Alt+Shift+P."},
        {"Ctrl+Alt", "There is no key besides Ctrl, Alt, Shift and Super, as in Ctrl+Alt+Shift+P."},
        {"Ctrl+Alt+Foo",
         "\"Foo\" is not a key name. Use a letter, a digit, F1 to F24, or a name such as Space, "
         "Home or PageUp."},
        {"Ctrl+Alt+é", ""},  // any byte outside the names: same message, checked by prefix
        {"Ctrl+Alt+P+Q",
         "\"P\" and \"Q\" are two keys; a chord has one key besides Ctrl, Alt, Shift and Super."},
        {"Ctrl+ctrl+P", "Ctrl is given twice."},
        {"Super+Win+F1", "Super is given twice."},
        {"Alt+F25", "\"F25\" is not a key: function keys go from F1 to F24."},
        {"Alt+F0", "\"F0\" is not a key: function keys go from F1 to F24."},
        {"Shift+P",
         "Shift+P needs Ctrl, Alt or Super as well: without them the key would be taken away "
         "from typing in every program."},
        {"Space",
         "Space needs Ctrl, Alt or Super as well: without them the key would be taken away from "
         "typing in every program."},
    };
    for (const Case& c : cases) {
        try {
            parse_key_chord(c.text);
            // Reached only when the text was accepted. An exception of another type passes the
            // catch below and fails the test as well.
            ADD_FAILURE() << "read: " << c.text;
        } catch (const common::InvalidInputError& error) {
            // An empty expected message means that only part of the real one is compared, so the
            // case does not depend on how the bytes of "é" are quoted.
            if (std::string(c.message).empty()) {
                EXPECT_NE(std::string(error.what()).find("is not a key name"), std::string::npos)
                    << c.text;
            } else {
                EXPECT_EQ(error.what(), std::string(c.message)) << c.text;
            }
        }
    }
}

TEST(GlobalKeyBindings, BindNothingWhenOffAndLeaveOutKeysSwitchedOffOrUnreadable) {
    GlobalKeys keys;
    keys.chords[1] = "";            // skip: off
    keys.chords[2] = "Ctrl+Alt+";   // repeat: unreadable, left out
    keys.chords[3] = "  alt+f5  ";  // read_newest
    const auto bindings = global_key_bindings(keys);
    // Six commands less the two left out. The remaining ones close up, so read_newest, at index 3
    // among the chords, is at index 1 here; positions in the result are not command indexes.
    ASSERT_EQ(bindings.size(), 4u);
    EXPECT_EQ(bindings[0],
              GlobalKeyBinding(parse_key_chord("Ctrl+Alt+Shift+P"), ReadingCommand::pause_resume));
    EXPECT_EQ(bindings[1],
              GlobalKeyBinding(parse_key_chord("Alt+F5"), ReadingCommand::read_newest));
    EXPECT_EQ(bindings[3].second, ReadingCommand::start_stop);

    // The main switch wins over the chords, readable or not.
    keys.enabled = false;
    EXPECT_TRUE(global_key_bindings(keys).empty());
}

TEST(GlobalKeyBindings, TheDefaultKeysAreAllReadable) {
    const GlobalKeys keys;
    // One binding for each command means that no default is unreadable and that no two defaults
    // are the same chord.
    EXPECT_EQ(global_key_bindings(keys).size(), ALL_READING_COMMANDS.size());
    EXPECT_TRUE(global_key_problems(keys).empty());
}

// Keys edited into the file by hand: each one left unbound is one line.
TEST(GlobalKeyBindings, AKeyThatIsNoKeyOrIsTakenAlreadyIsLeftOutWithOneLineEach) {
    const std::string_view pause = reading_command_label(ALL_READING_COMMANDS[0]);
    const std::string_view skip = reading_command_label(ALL_READING_COMMANDS[1]);
    const std::string_view repeat = reading_command_label(ALL_READING_COMMANDS[2]);
    const std::string_view newest = reading_command_label(ALL_READING_COMMANDS[3]);
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, std::string>> chords;  // by command index
        std::vector<ReadingCommand> left_out;
        std::vector<std::string> problems;
    };
    // The default of the first command, Ctrl+Alt+Shift+P. The second case takes its last character
    // and builds "shift + alt + ctrl + P", the same chord in another spelling, so duplicates must
    // be found by comparing chords and not texts. This works as long as that default has these
    // three modifiers and a key of one character.
    const std::string first = std::string(READING_COMMANDS[0].default_global_key);
    // The command with the lower index keeps a shared key. In the last case skip is unreadable,
    // repeat gets Ctrl+F5, and read_newest loses it, which gives two lines in command order.
    const Case cases[] = {
        {"no key",
         {{1, "Ctrl+Alt+"}},
         {ReadingCommand::skip},
         {"The global key for \"" + std::string(skip) +
          "\" in the reading settings is not a key; it is left unbound."}},
        {"the same key twice, written two ways",
         {{2, "shift + alt + ctrl + " + first.substr(first.size() - 1)}},
         {ReadingCommand::repeat},
         {first + " is the global key of both \"" + std::string(pause) + "\" and \"" +
          std::string(repeat) + "\"; only the first has it."}},
        {"both, and a taken key that is no key",
         {{1, "Ctrl+Alt+"}, {2, "Ctrl+F5"}, {3, "Ctrl+F5"}},
         {ReadingCommand::skip, ReadingCommand::read_newest},
         {"The global key for \"" + std::string(skip) +
              "\" in the reading settings is not a key; it is left unbound.",
          "Ctrl+F5 is the global key of both \"" + std::string(repeat) + "\" and \"" +
              std::string(newest) + "\"; only the first has it."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalKeys keys;
        // Commands that a case does not name keep their defaults, which cause no problems, so the
        // lines compared below come from the case's own chords.
        for (const auto& [index, chord] : c.chords) {
            keys.chords[index] = chord;
        }
        EXPECT_EQ(global_key_problems(keys), c.problems);
        const auto bindings = global_key_bindings(keys);
        // Together with the loop below, this shows that exactly the listed commands are missing
        // and no others.
        EXPECT_EQ(bindings.size(), ALL_READING_COMMANDS.size() - c.left_out.size());
        for (const ReadingCommand command : c.left_out) {
            EXPECT_TRUE(std::none_of(bindings.begin(), bindings.end(),
                                     [&](const auto& b) { return b.second == command; }));
        }
        keys.enabled = false;
        EXPECT_TRUE(global_key_problems(keys).empty()) << "nothing is bound when they are off";
    }
}

}  // namespace
}  // namespace orlune::reading
