// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <future>
#include <system_error>

#include "orlune/speech/speech_settings.h"
#include "speech/settings_test_support.h"

namespace orlune::speech {
namespace {

using testing::MemoryCredentialStore;
using testing::ScopedEnv;
using testing::SettingsFolder;
using testing::system_lines;

// Takes settings records to their JSON file and back on the real file system, and checks what
// happens when the file, the disk or the credential store misbehaves. Load and save take no path,
// so a test that touches the file first makes a SettingsFolder and then works on the file it
// names. Saving moves a password out of the URI into the credential store and loading puts it
// back; tests pass a MemoryCredentialStore to watch that exchange. Damaged input is expected to
// end in the default record and a problem text rather than an exception, while a failed save
// throws.
const SpeechSettings ZAVRO{Engine::zavro, "V", "Speakers", 1, 2, 3, "ws://h/", "nova"};

// The whole text is compared, so a change to the indentation, the key order or the newline after
// the closing brace fails the test.
const std::string DEFAULT_FILE = system_lines(
    "{\n"
    "  \"engine\": \"auto\",\n"
    "  \"voice\": \"\",\n"
    "  \"output_device\": \"Default\",\n"
    "  \"rate\": 0,\n"
    "  \"pitch\": 0,\n"
    "  \"volume\": 100,\n"
    "  \"zavro_uri\": \"\",\n"
    "  \"zavro_voice\": \"\"\n"
    "}\n");

TEST(SettingsFile, AMissingFileGivesTheDefaultRecordAndWritesNothing) {
    SettingsFolder folder;
    MemoryCredentialStore store;
    std::optional<std::string> problem;
    EXPECT_EQ(load_speech_settings(&store, nullptr, {}, &problem), SpeechSettings{});
    EXPECT_EQ(problem, std::nullopt) << "a first run is no problem";
    // Loading must not even create the folder that would hold the file.
    EXPECT_FALSE(std::filesystem::exists(folder.root() / "config"));
}

TEST(SettingsFile, AFileThatIsNotOneValidObjectGivesTheDefaultRecordAndSaysSo) {
    const std::string zavro = R"({"engine": "zavro"})";
    // Apart from the empty text and the bare number, the cases mention zavro, so a reader that
    // salvaged the engine from damaged text would differ from the default record and be caught. In
    // the invalid UTF-8 case, C3 opens a two-byte sequence that 28 cannot continue.
    const std::string cases[] = {
        "",
        "[" + zavro + "]",
        "5",
        R"("zavro")",
        "\xEF\xBB\xBF" + zavro,
        "{\"engine\": \"zavro\", \"voice\": \"\xC3\x28\"}",
        zavro + " {}",
        R"({"engine": "zavro", "voice": nul})",
    };
    SettingsFolder folder;
    for (const std::string& bytes : cases) {
        folder.write(bytes);
        std::optional<std::string> problem;
        // The null second argument means the real file system, so the bytes just written are what
        // is read.
        EXPECT_EQ(load_speech_settings(nullptr, nullptr, {}, &problem), SpeechSettings{}) << bytes;
        EXPECT_EQ(problem, folder.file().string() + " is damaged") << bytes;
    }
    // The counterpart: the same object on its own loads without a problem, so the cases above fail
    // because of what was put around it or changed in it.
    folder.write(zavro);
    std::optional<std::string> problem;
    EXPECT_EQ(load_speech_settings(nullptr, nullptr, {}, &problem).engine, Engine::zavro);
    EXPECT_EQ(problem, std::nullopt);
}

// Damaged or hostile things in the file's place: each gives the defaults and
// one problem naming the path, at once, without reading more than the limit.
TEST(SettingsFile, WhatIsNoRegularFileOfAFewKilobytesGivesTheDefaultsAndOneProblem) {
    namespace fs = std::filesystem;
    const std::string zavro = R"({"engine": "zavro"})";
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> make;
        // A text with a leading space follows the path and is compared exactly. A text without one
        // comes before the path, and whatever follows the path and ": " is left open, since the
        // system words it.
        std::string problem;  // beside the path; empty: read without a problem
        Engine engine;
    };
    const Case cases[] = {
#ifndef _WIN32
        // Windows has no FIFOs, and a symbolic link there needs a privilege
        // (the mingw C++ library makes none at all).
        {"a link to /dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
         " is not a regular file", Engine::automatic},
        {"a FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         " is not a regular file", Engine::automatic},
        {"a symbolic link loop",
         [](const fs::path& file) {
             // Each link points at the other, so opening the file never reaches a target and fails
             // in the open itself, not in the check of the file's type.
             fs::create_symlink(file.string() + ".b", file);
             fs::create_symlink(file, file.string() + ".b");
         },
         "cannot open", Engine::automatic},
        // Unreadable even for root: a read of the process's memory at
        // address 0 fails.
        {"a link to an unreadable file",
         [](const fs::path& file) { fs::create_symlink("/proc/self/mem", file); }, "cannot read",
         Engine::automatic},
        {"a link to a regular file",
         [&](const fs::path& file) {
             // A link is followed and judged by its target, so a settings file that is linked from
             // elsewhere keeps working.
             std::ofstream(file.string() + ".real") << zavro;
             fs::create_symlink(file.string() + ".real", file);
         },
         "", Engine::zavro},
#endif
        {"a folder", [](const fs::path& file) { fs::create_directory(file); },
         " is not a regular file", Engine::automatic},
        {"a 1 GiB file",
         [](const fs::path& file) {
             // One byte is written and the file is then extended to 2^30 bytes, so the size is
             // real while hardly any data has to be written.
             std::ofstream(file) << "{";
             fs::resize_file(file, std::uintmax_t{1} << 30);
         },
         " is larger than 64 KiB", Engine::automatic},
        {"an object padded past 64 KiB",
         [&](const fs::path& file) {
             // The object is 19 bytes and the padding 64 KiB, so the file is 19 bytes over.
             // Trailing spaces are valid JSON, which leaves the size as the only reason to refuse
             // it.
             std::ofstream(file) << zavro << std::string(MAX_SETTINGS_FILE_BYTES, ' ');
         },
         " is larger than 64 KiB", Engine::automatic},
        {"an object of exactly 64 KiB",
         [&](const fs::path& file) {
             // The 19 bytes of the object and the padding add up to the limit itself, which is
             // still accepted; together with the case above this fixes the limit as inclusive.
             std::ofstream(file) << zavro
                                 << std::string(MAX_SETTINGS_FILE_BYTES - zavro.size(), ' ');
         },
         "", Engine::zavro},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFolder folder;
        // The cases put their file, link or folder straight into this folder, so it has to exist
        // first.
        fs::create_directories(folder.folder());
        c.make(folder.file());
        std::optional<std::string> problem;
        const auto begin = std::chrono::steady_clock::now();
        // Loads on another thread so that a read that blocks shows up as a timeout instead of
        // hanging the run. The thread writes `problem` through a reference, so it may be looked at
        // only after get() has returned.
        auto loading = std::async(std::launch::async, [&] {
            return load_speech_settings(nullptr, nullptr, {}, &problem);
        });
        // The future of std::async waits for its thread when destroyed, so leaving the test with
        // the reader still blocked would hang there.
        if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Unblock a reader stuck on the FIFO, so that the test can end.
            std::ofstream(folder.file()) << "";
            FAIL() << "loading blocked";
        }
        const SpeechSettings loaded = loading.get();
        // Stricter than the wait above: a load that does finish, but only after reading through a
        // huge file or waiting on something, fails here.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
        EXPECT_EQ(loaded.engine, c.engine);
        if (c.problem.empty()) {
            EXPECT_EQ(problem, std::nullopt);
        } else if (c.problem.starts_with(" ")) {
            EXPECT_EQ(problem, folder.file().string() + c.problem);
        } else {
            // rfind with position 0 matches only at the start, so this is a prefix check. A
            // missing problem becomes an empty string and fails the check instead of throwing.
            EXPECT_EQ(
                problem.value_or("").rfind(c.problem + " " + folder.file().string() + ": ", 0), 0u)
                << problem.value_or("");
        }
    }
}

// A save killed between writing its temporary file and the rename leaves the
// temporary file; the next start removes it, and nothing that may be
// another's.
TEST(SettingsFile, TemporaryFilesThatSavesLeftBehindAreRemovedAndNothingElse) {
    namespace fs = std::filesystem;
    SettingsFolder folder;
    folder.write(R"({"engine": "zavro"})");
    // Exactly 32 lower-case hex digits; the cases vary the length, the letter case, the age and
    // the kind of entry around this form.
    const std::string digits = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string name;
        bool aged;
        bool folder;
        bool removed;
    };
    // A name is removed only if it has the settings file's own name, exactly 32 lower-case hex
    // digits and enough age, and is no folder. substr(1) alone leaves 31 digits and is kept;
    // substr(1) + "0" has 32 again, but is fresh, so it may belong to a save in progress. The
    // names all differ because the entries stand in the folder together.
    const Case cases[] = {
        {"settings.json.tmp-" + digits, true, false, true},
        {"settings.json.tmp-fedcba9876543210fedcba9876543210", true, false, true},
        {"settings.json.tmp-" + digits.substr(1) + "0", false, false, false},  // a save now
        {"settings.json.tmp-" + digits.substr(1), true, false, false},
        // Upper-case hex is not a save's; its own digits, as Windows compares
        // names without case.
        {"settings.json.tmp-ABCDEF0123456789ABCDEF0123456789", true, false, false},
        {"settings.json.tmp-" + digits + "x", true, false, false},
        {"reading.json.tmp-" + digits, true, false, false},  // another file's
        {"settings.json.tmp-" + digits.substr(2) + "00", true, true, false},
    };
    // A minute past the limit, so that coarse file times cannot put an aged file on the wrong side
    // of it.
    const auto aged =
        fs::file_time_type::clock::now() - STALE_TEMPORARY_AGE - std::chrono::minutes(1);
    for (const Case& c : cases) {
        const fs::path path = folder.folder() / c.name;
        if (c.folder) {
            fs::create_directory(path);
        } else {
            std::ofstream(path) << "{";
        }
        if (c.aged) {
            std::error_code error;
            fs::last_write_time(path, aged, error);
            // The Windows runtime cannot set a folder's time; a folder is to be
            // kept whatever its age, so the case holds without it.
            ASSERT_TRUE(!error || c.folder) << c.name << ": " << error.message();
        }
    }
    // Called once with every entry in place, so the check also covers that removing one leaves its
    // neighbours alone.
    remove_stale_temporaries(folder.file());
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(folder.folder() / c.name), !c.removed) << c.name;
    }
    // The settings file itself must survive the cleaning.
    EXPECT_EQ(load_speech_settings().engine, Engine::zavro);
    remove_stale_temporaries(folder.root() / "nowhere" / "settings.json");  // no folder: nothing
}

TEST(SettingsFile, ATooLargeNumberGivesItsKeyTheDefaultAndTheOtherKeysAreStillRead) {
    SettingsFolder folder;
    // 1e400 is beyond the range of a double, yet it is valid JSON, so only its own key falls back.
    // The repeated engine key shows that the last one wins.
    folder.write(R"({"volume": 1e400, "rate": 3, "engine": "sapi5", "engine": "zavro"})");
    // Fields not named here keep their defaults, so this also expects the volume to be the default
    // and not a clamped maximum.
    EXPECT_EQ(load_speech_settings(), (SpeechSettings{.engine = Engine::zavro, .rate = 3}));
}

TEST(SettingsFile, ADefaultRecordIsWrittenAsTenLinesInFieldOrder) {
    SettingsFolder folder;
    save_speech_settings(SpeechSettings{});
    EXPECT_EQ(folder.read(), DEFAULT_FILE);
}

TEST(SettingsFile, TextOutsidePrintableAsciiIsEscapedAndReadsBack) {
    SettingsFolder folder;
    // Covers a two-byte character, a quote, a backslash, a slash, a tab and a character beyond the
    // 16-bit range. The slash is written unescaped, and the tab in its short form.
    const SpeechSettings record{.voice = "Am\xC3\xA9lie \"x\\y/z\"",
                                .output_device = "Caf\xC3\xA9\t1",
                                .rate = -3,
                                .zavro_voice = "\xF0\x9F\x98\x80"};
    save_speech_settings(record);
    // The last character is U+1F600, which JSON escapes as a surrogate pair: 1F600 - 10000 = F600,
    // whose upper ten bits give D800 + 3D = D83D and lower ten DC00 + 200 = DE00.
    EXPECT_EQ(folder.read(), system_lines("{\n"
                                          "  \"engine\": \"auto\",\n"
                                          "  \"voice\": \"Am\\u00e9lie \\\"x\\\\y/z\\\"\",\n"
                                          "  \"output_device\": \"Caf\\u00e9\\t1\",\n"
                                          "  \"rate\": -3,\n"
                                          "  \"pitch\": 0,\n"
                                          "  \"volume\": 100,\n"
                                          "  \"zavro_uri\": \"\",\n"
                                          "  \"zavro_voice\": \"\\ud83d\\ude00\"\n"
                                          "}\n"));
    EXPECT_EQ(load_speech_settings(), record);
}

TEST(SettingsFile, SavingCreatesTheFoldersAndRepeatedSavesAreByteIdentical) {
    SettingsFolder folder;
    // Neither "a" nor "b" exists yet, so the save has to create several levels at once.
    const ScopedEnv xdg("XDG_CONFIG_HOME", (folder.root() / "a" / "b").string());
    save_speech_settings(ZAVRO);
    const std::filesystem::path file = folder.root() / "a" / "b" / "orlune" / "settings.json";
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto bytes = real_settings_files().read_file(file);
    save_speech_settings(ZAVRO);
    EXPECT_EQ(real_settings_files().read_file(file), bytes);
    // Every field of ZAVRO differs from its default, so a field lost in saving or loading would
    // show here.
    EXPECT_EQ(load_speech_settings(), ZAVRO);
}

TEST(SettingsFile, UnknownKeysAreGoneAfterTheNextSave) {
    SettingsFolder folder;
    // Keys are matched with their letter case: "Rate" is unknown, so the rate stays 0 and the 5 is
    // dropped with "extra".
    folder.write(R"({"engine": "zavro", "extra": [1, 2], "Rate": 5})");
    save_speech_settings(load_speech_settings());
    EXPECT_EQ(folder.read(), format_settings_file(SpeechSettings{.engine = Engine::zavro}));
}

// The real file system, failing at one chosen step; a failing write leaves
// half of the bytes behind, as an interrupted write would.
class FailingFiles final : public SettingsFiles {
public:
    enum class Step { none, create_folders, write, rename };
    Step fail_at = Step::none;

    std::optional<std::string> read_file(const std::filesystem::path& path) override {
        return real().read_file(path);
    }
    // Fails before the real call, so nothing has changed on disk when the exception leaves; the
    // rename does the same.
    void create_folders(const std::filesystem::path& folder) override {
        fail_if(Step::create_folders);
        real().create_folders(folder);
    }
    void write_new_file(const std::filesystem::path& path, std::string_view bytes) override {
        if (fail_at == Step::write) {
            // Rounds down: of 201 bytes, the first 100 reach the disk before the exception.
            real().write_new_file(path, bytes.substr(0, bytes.size() / 2));
            throw std::runtime_error("disk full");
        }
        real().write_new_file(path, bytes);
    }
    void rename_file(const std::filesystem::path& from, const std::filesystem::path& to) override {
        fail_if(Step::rename);
        real().rename_file(from, to);
    }
    // Has no failing step, since a save needs it to clear away its temporary file after one of the
    // others has failed.
    void remove_file(const std::filesystem::path& path) noexcept override {
        real().remove_file(path);
    }

private:
    static SettingsFiles& real() { return real_settings_files(); }
    void fail_if(Step step) const {
        if (fail_at == step) {
            throw std::runtime_error("simulated failure");
        }
    }
};

TEST(SettingsFile, AFailedSaveLeavesTheEarlierFileIntactAndNoTemporaryFile) {
    SettingsFolder folder;
    save_speech_settings(ZAVRO);
    const std::string earlier = folder.read();
    // The folder already exists from the first save, yet a failure to create folders must still
    // stop the save, so the step is expected to run on every save.
    for (const auto step : {FailingFiles::Step::create_folders, FailingFiles::Step::write,
                            FailingFiles::Step::rename}) {
        FailingFiles files;
        files.fail_at = step;
        // A new store for each step, so the password found below must come from this save and not
        // from an earlier round.
        MemoryCredentialStore store;
        EXPECT_THROW(
            save_speech_settings(SpeechSettings{.zavro_uri = "ws://u:pw@h/"}, &store, &files),
            std::runtime_error);
        EXPECT_EQ(folder.read(), earlier);
        // After a failed write or rename the temporary file has already been on disk, so this
        // checks that the save removed it before passing the exception on.
        EXPECT_EQ(folder.names_in_folder(), std::vector<std::string>{"settings.json"});
        // The entry is brought up to date before the file is touched.
        EXPECT_EQ(store.password, "pw");
        // No store is passed, and none is needed: the URI in ZAVRO has no user name, so there is
        // no password to put back.
        EXPECT_EQ(load_speech_settings(), ZAVRO);
    }
}

TEST(SettingsFile, AFolderThatCannotBeCreatedIsReportedWithoutThePassword) {
    SettingsFolder folder;
    // A plain file where a folder is needed makes creating the path below it fail on any system,
    // whatever rights the test runs with.
    std::ofstream(folder.root() / "blocker") << "a file, not a folder";
    const ScopedEnv xdg("XDG_CONFIG_HOME", (folder.root() / "blocker" / "cfg").string());
    try {
        save_speech_settings(SpeechSettings{.zavro_uri = "ws://user:s3cr3t@h/"});
        FAIL() << "the save should have failed";
    } catch (const std::exception& error) {
        // The text of such an exception may be shown or logged, so the URI's password must not be
        // in it.
        EXPECT_EQ(std::string(error.what()).find("s3cr3t"), std::string::npos) << error.what();
    }
}

TEST(SettingsFile, ThePasswordGoesToTheStoreAndComesBackOnLoad) {
    struct Case {
        std::string uri;
        std::string in_file;
        std::optional<std::string> stored;
        std::string loaded;
    };
    // The user part ends at the last "@" before the path, and the password starts at the first
    // colon in it: "a@b:c:d@h" gives user "a@b" and password "c:d", and the "@" in the query does
    // not count. The password is kept as written, so "p%40ss:w" is not decoded. An empty user
    // keeps its "@" in the file, which marks where the password goes back. Text without "://" is
    // left as it is.
    const Case cases[] = {
        {"ws://user:secret@host:8080/tts", "ws://user@host:8080/tts", "secret",
         "ws://user:secret@host:8080/tts"},
        {"wss://:pw@host/", "wss://@host/", "pw", "wss://:pw@host/"},
        {"ws://u:p%40ss:w@h", "ws://u@h", "p%40ss:w", "ws://u:p%40ss:w@h"},
        {"ws://a@b:c:d@h/x?q=@#f", "ws://a@b@h/x?q=@#f", "c:d", "ws://a@b:c:d@h/x?q=@#f"},
        {"ws://user:@host/", "ws://user@host/", std::nullopt, "ws://user@host/"},
        {"ws://user@host/", "ws://user@host/", std::nullopt, "ws://user@host/"},
        {"ws://host/p?u=a:b@c", "ws://host/p?u=a:b@c", std::nullopt, "ws://host/p?u=a:b@c"},
        {"host:1//u:p@h", "host:1//u:p@h", std::nullopt, "host:1//u:p@h"},
        {"", "", std::nullopt, ""},
    };
    SettingsFolder folder;
    for (const Case& c : cases) {
        MemoryCredentialStore store;
        // An entry from before, so the cases that expect nullopt prove that saving a URI without a
        // password deletes it.
        store.password = "earlier";
        save_speech_settings(SpeechSettings{.zavro_uri = c.uri}, &store);
        EXPECT_EQ(store.password, c.stored) << c.uri;
        EXPECT_EQ(folder.read(), format_settings_file(SpeechSettings{.zavro_uri = c.in_file}))
            << c.uri;
        // An empty password does not come back as "user:@": its colon is dropped on saving, and
        // with no entry in the store nothing is added.
        EXPECT_EQ(load_speech_settings(&store).zavro_uri, c.loaded) << c.uri;
    }
}

TEST(SettingsFile, AUriWithAPasswordInTheFileIsReadAsItIsAndMovedOutAtTheNextSave) {
    SettingsFolder folder;
    MemoryCredentialStore store;
    // Differs from the password in the file, so a load that preferred the store would be noticed.
    store.password = "other";
    folder.write(R"({"zavro_uri": "ws://u:inline@h/"})");
    const SpeechSettings loaded = load_speech_settings(&store);
    EXPECT_EQ(loaded.zavro_uri, "ws://u:inline@h/");
    // With a password already in the URI the store is not even asked.
    EXPECT_EQ(store.reads, 0);
    save_speech_settings(loaded, &store);
    // The password from the file replaces the store's earlier one, so the next load gives the same
    // URI as this one.
    EXPECT_EQ(store.password, "inline");
    EXPECT_EQ(folder.read().find("inline"), std::string::npos);
}

TEST(SettingsFile, AUserNameWithoutPasswordStaysSoWhenTheStoreIsEmpty) {
    SettingsFolder folder;
    MemoryCredentialStore store;
    folder.write(R"({"zavro_uri": "ws://u@h/"})");
    EXPECT_EQ(load_speech_settings(&store).zavro_uri, "ws://u@h/");
    // An entry that is present but empty counts like no entry: the load must not turn "u@" into
    // "u:@". The next line but one checks the same with no store at all.
    store.password = "";
    EXPECT_EQ(load_speech_settings(&store).zavro_uri, "ws://u@h/");
    EXPECT_EQ(load_speech_settings(nullptr).zavro_uri, "ws://u@h/");
}

TEST(SettingsFile, StoreFailuresAreIgnored) {
    SettingsFolder folder;
    MemoryCredentialStore store;
    store.fail = true;
    save_speech_settings(SpeechSettings{.zavro_uri = "ws://u:pw@h/"}, &store);
    // The password is left out of the file even though the store could not take it: it is lost and
    // has to be entered again, rather than kept in plain text.
    EXPECT_EQ(folder.read(), format_settings_file(SpeechSettings{.zavro_uri = "ws://u@h/"}));
    save_speech_settings(SpeechSettings{.zavro_uri = "ws://h/"}, &store);
    EXPECT_EQ(load_speech_settings(&store).zavro_uri, "ws://h/");
    folder.write(R"({"zavro_uri": "ws://u@h/"})");
    EXPECT_EQ(load_speech_settings(&store).zavro_uri, "ws://u@h/");
    // Counts the attempt that failed. Only the last load asked the store, as the URI loaded before
    // it has no user name.
    EXPECT_EQ(store.reads, 1);
}

// Where the system keeps the home folder's path.
#ifdef _WIN32
constexpr const char* HOME_VARIABLE = "USERPROFILE";
#else
constexpr const char* HOME_VARIABLE = "HOME";
#endif

TEST(SettingsPath, FollowsAppDataThenXdgConfigHomeThenTheHomeFolder) {
    struct Case {
        std::optional<std::string> appdata;
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::filesystem::path expected;
    };
    // An empty variable counts as unset, so the next one is tried. A relative XDG folder is used
    // as it stands and not made absolute. The folder is "Orlune" under APPDATA and "orlune"
    // elsewhere, a difference that matters where names are compared with case.
    const Case cases[] = {
        {"/roaming", "/xdg", "/home/u", "/roaming/Orlune/settings.json"},
        {"", "/xdg", "/home/u", "/xdg/orlune/settings.json"},
        {std::nullopt, "relative/cfg", "/home/u", "relative/cfg/orlune/settings.json"},
        {std::nullopt, "", "/home/u", "/home/u/.config/orlune/settings.json"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.config/orlune/settings.json"},
    };
    for (const Case& c : cases) {
        // All three variables are given in every case, so that those of the machine running the
        // test cannot decide the result.
        const ScopedEnv appdata("APPDATA", c.appdata);
        const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        const ScopedEnv home(HOME_VARIABLE, c.home);
        // The folders named here need not exist: the expected value is only a path, and nothing is
        // read or written.
        EXPECT_EQ(_settings_path(), c.expected);
    }
}

}  // namespace
}  // namespace orlune::speech
