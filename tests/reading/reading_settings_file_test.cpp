// SPDX-License-Identifier: MIT
#include "orlune/reading/reading_settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "orlune/speech/speech_settings.h"
#include "speech/settings_test_support.h"

namespace orlune::reading {
namespace {

namespace fs = std::filesystem;
using speech::testing::ScopedEnv;
using speech::testing::SettingsFolder;
using speech::testing::system_lines;

// Checks how reading settings pass between memory and reading.json. The format and parse functions
// are first tried on text alone, then saving and loading run on real files inside a
// SettingsFolder. Two kinds of damage are kept apart: a bad field takes its default, while a text
// that is no JSON object is refused by the parser and reported by the loader as a problem beside
// the defaults. This constant pins the layout byte for byte, for the formatter and for the saved
// file, so a new field, another order or another default must be entered here too.
const std::string DEFAULT_FILE = system_lines(
    "{\n"
    "  \"resume_from\": \"where_paused\",\n"
    "  \"catch_up\": {\n"
    "    \"enabled\": false,\n"
    "    \"behind_seconds\": 30,\n"
    "    \"keep_paid\": true,\n"
    "    \"keep_memberships\": true\n"
    "  },\n"
    "  \"clean_speech\": {\n"
    "    \"links\": \"as_written\",\n"
    "    \"collapse_repeats\": false,\n"
    "    \"custom_emoji_names\": false,\n"
    "    \"max_characters\": 0,\n"
    "    \"names\": \"name_and_message\"\n"
    "  },\n"
    "  \"filter\": {\n"
    "    \"messages\": true,\n"
    "    \"paid\": true,\n"
    "    \"memberships\": true,\n"
    "    \"events\": true,\n"
    "    \"owner\": true,\n"
    "    \"moderators\": true,\n"
    "    \"members\": true,\n"
    "    \"verified\": true,\n"
    "    \"everyone_else\": true,\n"
    "    \"ignored_authors\": [],\n"
    "    \"blocked_words\": []\n"
    "  },\n"
    "  \"global_keys\": {\n"
    "    \"enabled\": true,\n"
    "    \"pause_resume\": \"Ctrl+Alt+Shift+P\",\n"
    "    \"skip\": \"Ctrl+Alt+Shift+N\",\n"
    "    \"repeat\": \"Ctrl+Alt+Shift+L\",\n"
    "    \"read_newest\": \"Ctrl+Alt+Shift+E\",\n"
    "    \"say_waiting\": \"Ctrl+Alt+Shift+W\",\n"
    "    \"start_stop\": \"Ctrl+Alt+Shift+S\"\n"
    "  },\n"
    "  \"local_voice\": {\n"
    "    \"output_module\": \"\",\n"
    "    \"voice\": \"\",\n"
    "    \"rate\": null,\n"
    "    \"pitch\": null,\n"
    "    \"volume\": null\n"
    "  }\n"
    "}\n");

// Every field away from its default.
ReadingSettings changed_settings() {
    // Starting from the defaults and moving the values away from them makes the round trip
    // meaningful: a field the writer or reader forgot would come back as its default and break the
    // comparison.
    ReadingSettings s;
    s.resume_from = ResumeFrom::newest_line;
    s.catch_up = {
        .enabled = true, .behind_seconds = 90, .keep_paid = false, .keep_memberships = false};
    s.clean_speech = {.links = LinkSpeech::site_name,
                      .collapse_repeats = true,
                      .custom_emoji_names = true,
                      .max_characters = 150,
                      .names = NameSpeech::name_when_changed};
    // The third author holds letters outside ASCII and double quotes, so it passes through both
    // the UTF-8 output and the escaping.
    s.filter = {.messages = false,
                .paid = false,
                .memberships = false,
                .events = false,
                .owner = false,
                .moderators = false,
                .members = false,
                .verified = false,
                .everyone_else = false,
                .ignored_authors = {"@spam", "UCabcdefghijklmnopqrstuv", "Ñandú \"q\""},
                .blocked_words = {"ネタバレ", "спойлер"}};
    s.global_keys.enabled = false;
    // The chords stand in the order of their keys in the file, so 0 is pause_resume and 5 is
    // start_stop. The empty chord must come back empty and not as the default.
    s.global_keys.chords[0] = "";
    s.global_keys.chords[5] = "Ctrl+Alt+F12";
    // Rate and volume sit at the two ends of their range. Pitch 0 shows that a chosen zero is kept
    // apart from an unset value, which is written as null.
    s.local_voice = {
        .output_module = "espeak-ng", .voice = "de", .rate = -100, .pitch = 0, .volume = 100};
    return s;
}

TEST(ReadingSettingsFile, TheDefaultsAreWrittenInTheirStableLayoutAndEverySettingRoundTrips) {
    EXPECT_EQ(format_reading_settings(ReadingSettings{}), DEFAULT_FILE);
    EXPECT_EQ(parse_reading_settings(DEFAULT_FILE), ReadingSettings{});
    const std::string text = format_reading_settings(changed_settings());
    EXPECT_EQ(parse_reading_settings(text), changed_settings()) << text;
    // No control character but the line breaks; texts in UTF-8 as they are.
    for (const char c : text) {
        // The cast is needed where char is signed: the bytes of UTF-8 letters would be negative
        // there and fail the comparison. '\r' is allowed because a line break may be written as CR
        // LF.
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\r') << text;
    }
    // The literal is split after \x91 because the "a" that follows is a hex digit and would be
    // read as part of the escape.
    EXPECT_NE(text.find("\"ignored_authors\": [\"@spam\", \"UCabcdefghijklmnopqrstuv\", "
                        "\"\xC3\x91"
                        "and\xC3\xBA \\\"q\\\"\"]"),
              std::string::npos)
        << text;
}

// What the program writes is what it reads back: lists outside ASCII take
// their UTF-8 size, not six bytes a character, and settings the reader would
// refuse are never written.
TEST(ReadingSettingsFile, WhatIsWrittenIsReadBackAndWhatWouldNotBeReadIsNotWritten) {
    // Has to exist before reading_settings_path() is called, since the path is expected to lie in
    // this folder.
    SettingsFolder folder;
    auto& files = speech::real_settings_files();
    const fs::path path = reading_settings_path();
    // 3,000 Japanese words of five kana: 57 KB as UTF-8, 102 KB escaped.
    ReadingSettings japanese;
    // Each word is i written as five base-7 digits, lowest first, one kana a digit. For i = 10 the
    // digits are 3, 1, 0, 0, 0, giving last bytes 0x88, 0x84, 0x82, 0x82, 0x82. Five digits reach
    // 16,807 values, so the 3,000 words are all different. Each takes 15 bytes plus quotes, comma
    // and space, 19 in all, which makes the 57,000 bytes.
    for (int i = 0; i < 3000; ++i) {
        std::string word;
        for (int digit = i, k = 0; k < 5; ++k, digit /= 7) {
            word += "\xE3\x81";
            word.push_back(static_cast<char>(0x82 + digit % 7 * 2));  // あ い う え お か き
        }
        japanese.filter.blocked_words.push_back(word);
    }
    // Letters of two bytes and an emoji of four join the three-byte kana, so each length of UTF-8
    // outside ASCII is written and read back.
    japanese.filter.ignored_authors = {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xF0\x9F\x98\x80"};
    ASSERT_TRUE(fits_reading_settings_file(japanese));
    save_reading_settings(files, path, japanese);
    EXPECT_LE(fs::file_size(path), speech::MAX_SETTINGS_FILE_BYTES);
    const ReadingSettingsLoad back = load_reading_settings(files, path);
    EXPECT_EQ(back.problem, std::nullopt);
    EXPECT_EQ(back.settings, japanese);

    struct Case {
        const char* label;
        // Changes a copy of the Japanese settings that are already on disk until they no longer
        // fit.
        std::function<void(ReadingSettings&)> grow;
    };
    const Case cases[] = {
        {"100,000 words pasted",
         [](ReadingSettings& s) {
             // The old words go first, so the pasted list alone breaks the limit: its letters and
             // digits come to 588,890 bytes before any quotes or commas.
             s.filter.blocked_words.clear();
             for (int i = 0; i < 100000; ++i) {
                 s.filter.blocked_words.push_back("w" + std::to_string(i));
             }
         }},
        {"one author past the limit",
         [](ReadingSettings& s) { s.filter.ignored_authors.push_back(std::string(8000, 'a')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ReadingSettings larger = japanese;
        c.grow(larger);
        EXPECT_FALSE(fits_reading_settings_file(larger));
        try {
            save_reading_settings(files, path, larger);
            // Reached only when saving did not throw. Without it, a save that quietly wrote the
            // file would pass this block.
            ADD_FAILURE() << "written";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "cannot write " + path.string() + ": it would be larger than 64 KiB");
        }
        // The refusal has to come before the file on disk is touched, so the earlier settings
        // still load.
        EXPECT_EQ(load_reading_settings(files, path).settings, japanese) << "the file was changed";
        // A temporary file left by the refused save would show up as a second name.
        EXPECT_EQ(folder.names_in_folder(), std::vector<std::string>{"reading.json"});
    }
}

TEST(ReadingSettingsFile, EachFieldIsReadOnItsOwnAndABadOneTakesItsDefault) {
    struct Case {
        const char* label;
        std::string json;
        // Only the differences are stated, so an empty body means that the whole input falls back
        // to the defaults.
        std::function<void(ReadingSettings&)> expect;  // changes from the defaults
    };
    // Inputs are often partial: a missing key counts as its default, not as an error. Values are
    // not converted between types, so 1 is not true and "10" is not a number. For the spoken
    // length the two sides of zero differ: 3 is raised to 20, but -5 becomes 0, no limit.
    const std::vector<Case> cases = {
        {"an empty object", "{}", [](ReadingSettings&) {}},
        // A file written before events could be switched off reads them.
        {"a filter without the events switch",
         R"({"filter": {"messages": false, "paid": true, "memberships": true, "owner": true}})",
         [](ReadingSettings& s) { s.filter.messages = false; }},
        {"events switched off", R"({"filter": {"events": false}})",
         [](ReadingSettings& s) { s.filter.events = false; }},
        {"unknown keys", R"({"x": 1, "filter": {"y": [1]}, "resume_from": "newest_line"})",
         [](ReadingSettings& s) { s.resume_from = ResumeFrom::newest_line; }},
        {"an unknown name", R"({"resume_from": "later", "clean_speech": {"links": "LINK"}})",
         [](ReadingSettings&) {}},
        {"the last of a key given twice",
         R"({"catch_up": {"enabled": true, "enabled": false}, "catch_up": {"enabled": true}})",
         [](ReadingSettings& s) { s.catch_up.enabled = true; }},
        {"a group that is no object", R"({"catch_up": true, "filter": [], "local_voice": "x"})",
         [](ReadingSettings&) {}},
        {"values of the wrong type",
         R"({"catch_up": {"enabled": 1, "behind_seconds": "60", "keep_paid": null},)"
         R"("filter": {"messages": "false", "ignored_authors": "@a", "blocked_words": {}},)"
         R"("global_keys": {"skip": 5, "repeat": ["Ctrl+R"]},)"
         R"("local_voice": {"voice": 3, "rate": "10", "pitch": true}})",
         [](ReadingSettings&) {}},
        {"numbers clamped and truncated",
         R"({"catch_up": {"behind_seconds": 1}, "local_voice": {"rate": -1e9, "pitch": 55.9,)"
         R"( "volume": 1e999}})",
         [](ReadingSettings& s) {
             s.catch_up.behind_seconds = MIN_BEHIND_SECONDS;
             // -1e9 is far below the range and stops at its lower end.
             s.local_voice.rate = -100;
             // 55.9 loses its fraction; rounding would give 56.
             s.local_voice.pitch = 55;
             // 1e999 is too large for a double, yet it counts as a very large number and ends at
             // the upper limit instead of making the file unreadable.
             s.local_voice.volume = 100;
         }},
        {"a long wait clamped", R"({"catch_up": {"behind_seconds": 86400}})",
         [](ReadingSettings& s) { s.catch_up.behind_seconds = MAX_BEHIND_SECONDS; }},
        {"a too short spoken length is the shortest", R"({"clean_speech": {"max_characters": 3}})",
         [](ReadingSettings& s) { s.clean_speech.max_characters = 20; }},
        {"a too long one the longest", R"({"clean_speech": {"max_characters": 99999}})",
         [](ReadingSettings& s) { s.clean_speech.max_characters = 2000; }},
        {"a negative one no limit", R"({"clean_speech": {"max_characters": -5}})",
         [](ReadingSettings&) {}},
        {"list entries that are no text or blank are dropped, the rest trimmed",
         R"({"filter": {"blocked_words": ["a", 1, null, "  ", " b "]}})",
         [](ReadingSettings& s) {
             // The number, the null and the entry of spaces vanish without taking the list with
             // them, and " b " loses its spaces.
             s.filter.blocked_words = {"a", "b"};
         }},
        {"an empty chord switches the key off; texts trimmed",
         R"({"global_keys": {"skip": "", "repeat": " Ctrl+R "}, "local_voice": {"voice": " en "}})",
         [](ReadingSettings& s) {
             // Index 1 is skip and 2 is repeat. An empty text is a choice and is kept, unlike the
             // 5 given for skip in an earlier case, which brings the default chord back.
             s.global_keys.chords[1] = "";
             s.global_keys.chords[2] = "Ctrl+R";
             s.local_voice.voice = "en";
         }},
        {"a text too long for a name",
         R"({"local_voice": {"voice": ")" + std::string(300, 'v') + R"("}})",
         [](ReadingSettings&) {}},
    };
    for (const Case& c : cases) {
        ReadingSettings expected;
        c.expect(expected);
        EXPECT_EQ(parse_reading_settings(c.json), expected) << c.label;
    }
    // These fail as a whole: no text, no object at the top, an unclosed object, something after
    // the object, a byte order mark, and a broken UTF-8 sequence, as \x28 cannot follow \xC3. A
    // list at the top is refused, although a list in place of a group only resets that group.
    for (const std::string bad :
         {"", "[]", "5", "{", "{} {}", "\xEF\xBB\xBF{}", "{\"a\": \"\xC3\x28\"}"}) {
        EXPECT_THROW((void)parse_reading_settings(bad), std::invalid_argument) << bad;
    }
}

TEST(ReadingSettingsFile, ItLivesBesideTheSpeechSettingsFile) {
    {
        // Cleared so that a value from the machine running the test cannot decide the path.
        const ScopedEnv appdata("APPDATA", std::nullopt);
        const ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(reading_settings_path(), fs::path("/cfg/orlune/reading.json"));
        EXPECT_EQ(reading_settings_path().parent_path(), speech::_settings_path().parent_path());
    }
    // The folder is spelled Orlune here and orlune under XDG_CONFIG_HOME; where file names tell
    // case apart, these are two different folders.
    const ScopedEnv appdata("APPDATA", "/roaming");
    EXPECT_EQ(reading_settings_path(), fs::path("/roaming/Orlune/reading.json"));
}

TEST(ReadingSettingsFile, LoadingGivesTheDefaultsAndAProblemForAnUnusableFile) {
    SettingsFolder folder;
    auto& files = speech::real_settings_files();
    const fs::path path = reading_settings_path();
    // Must stay an ASSERT ahead of the loop: remove_all(path) runs there, and a path outside the
    // test folder could delete the user's own settings.
    ASSERT_EQ(path, folder.folder() / "reading.json");

    const ReadingSettingsLoad missing = load_reading_settings(files, path);
    EXPECT_EQ(missing.settings, ReadingSettings{});
    EXPECT_EQ(missing.problem, std::nullopt) << "a first run is no problem";

    struct Case {
        const char* label;
        // Puts the unusable thing at path, which the loop has emptied just before.
        std::function<void()> make;
    };
    // The 70 KiB text is a proper object with an unknown key, so only its size can make it
    // unusable. The FIFO has no writer, and an ordinary blocking open for reading would wait on it
    // forever.
    const std::vector<Case> cases = {
        {"not JSON", [&] { std::ofstream(path) << "{\"filter\": "; }},
        {"a list", [&] { std::ofstream(path) << "[]"; }},
        {"too large",
         [&] { std::ofstream(path) << "{\"x\": \"" << std::string(70 * 1024, 'x') << "\"}"; }},
        {"a folder", [&] { fs::create_directory(path); }},
#ifndef _WIN32  // Windows has no FIFOs.
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
#endif
    };
    // An ofstream does not create folders; without this the cases could not write their files.
    fs::create_directories(folder.folder());
    for (const Case& c : cases) {
        // remove_all also clears the folder that one case leaves behind, and does nothing when
        // path is absent.
        fs::remove_all(path);
        c.make();
        const ReadingSettingsLoad load = load_reading_settings(files, path);
        EXPECT_EQ(load.settings, ReadingSettings{}) << c.label;
        // An ASSERT, because the lines below dereference the problem.
        ASSERT_TRUE(load.problem) << c.label;
        EXPECT_NE(load.problem->find(path.string()), std::string::npos) << *load.problem;
        // The message has to stay on one line.
        EXPECT_EQ(load.problem->find('\n'), std::string::npos) << *load.problem;
    }
    // What the last case made must go first: opening a FIFO for writing would wait for a reader.
    fs::remove_all(path);
    // The unnamed stream closes at the end of this statement, so the text is on disk before it is
    // loaded.
    std::ofstream(path) << R"({"catch_up": {"enabled": true}})";
    const ReadingSettingsLoad good = load_reading_settings(files, path);
    EXPECT_TRUE(good.settings.catch_up.enabled);
    EXPECT_EQ(good.problem, std::nullopt);
}

TEST(ReadingSettingsFile, SavingReplacesTheFileWholeAndLeavesSettingsJsonAlone) {
    SettingsFolder folder;
    auto& files = speech::real_settings_files();
    folder.write("{\"engine\": \"zavro\"}\n");  // settings.json, as the user left it
    const fs::path path = reading_settings_path();

    save_reading_settings(files, path, changed_settings());
    EXPECT_EQ(load_reading_settings(files, path).settings, changed_settings());
    // The defaults make a shorter text than the settings saved before, so a save that wrote over
    // the old file without cutting it would leave a tail that the comparison below finds.
    save_reading_settings(files, path, ReadingSettings{});
    // Binary mode keeps the line breaks as they are stored, to match DEFAULT_FILE byte for byte.
    std::ifstream in(path, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, DEFAULT_FILE);
    EXPECT_EQ(folder.read(), "{\"engine\": \"zavro\"}\n");
    auto names = folder.names_in_folder();
    // Folder listings come in no fixed order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"reading.json", "settings.json"}));

    // A failure names the path and leaves neither a temporary file nor a
    // changed file behind: here a folder stands where the file should go.
    const fs::path blocked = folder.folder() / "blocked.json";
    // The inner folder makes the obstacle non-empty and shows afterwards that its contents were
    // left alone.
    fs::create_directories(blocked / "inside");
    try {
        save_reading_settings(files, blocked, changed_settings());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(blocked.string()), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    names = folder.names_in_folder();
    // reading.json, settings.json and blocked.json; a fourth name would be a temporary file left
    // by the failed save.
    EXPECT_EQ(names.size(), 3u);

    // A folder that cannot be made.
    const fs::path under_a_file = folder.folder() / "settings.json" / "reading.json";
    EXPECT_THROW(save_reading_settings(files, under_a_file, ReadingSettings{}), std::runtime_error);
}

}  // namespace
}  // namespace orlune::reading
