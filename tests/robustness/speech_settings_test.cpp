// SPDX-License-Identifier: MIT
#include "orlune/speech/speech_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "orlune/speech/settings_files.h"
#include "speech/settings_test_support.h"

// A save that the process does not survive: the program stops at some step of
// the save (a crash, a power cut) and nothing after that step happens, not
// even the clean-up. Whatever step that was, the next start reads either the
// earlier record or the new one.

namespace orlune::speech {
namespace {

using testing::MemoryCredentialStore;
using testing::SettingsFolder;

struct Interrupted {};

// The real file system with a budget of steps: creating the folders, creating
// the new file, each byte written to it, flushing it, the rename and each
// removal are one step each. When the budget is spent, the process is gone:
// the step under way stops where it is, and no later call does anything.
class InterruptingFiles final : public SettingsFiles {
public:
    explicit InterruptingFiles(std::size_t budget) : _budget(budget) {}

    bool interrupted() const { return _dead; }

    std::optional<std::string> read_file(const std::filesystem::path& path) override {
        return real().read_file(path);
    }
    void create_folders(const std::filesystem::path& folder) override {
        take_step();
        real().create_folders(folder);
    }
    void write_new_file(const std::filesystem::path& path, std::string_view bytes) override {
        take_step();  // creating the file
        if (_budget <= bytes.size()) {
            // Only a prefix reached the file, which was never flushed.
            real().write_new_file(path, bytes.substr(0, _budget));
            _budget = 0;
            take_step();
        }
        _budget -= bytes.size();
        take_step();  // flushing it
        real().write_new_file(path, bytes);
    }
    void rename_file(const std::filesystem::path& from, const std::filesystem::path& to) override {
        take_step();
        real().rename_file(from, to);
    }
    void remove_file(const std::filesystem::path& path) noexcept override {
        if (_dead || _budget == 0) {
            _dead = true;
            return;
        }
        --_budget;
        real().remove_file(path);
    }

private:
    static SettingsFiles& real() { return real_settings_files(); }
    void take_step() {
        if (_dead || _budget == 0) {
            _dead = true;
            throw Interrupted{};
        }
        --_budget;
    }

    std::size_t _budget;
    bool _dead = false;
};

TEST(InterruptedSave, EveryStepLeavesAFileThatLoadsAsTheEarlierOrTheNewRecord) {
    const SpeechSettings earlier{
        Engine::zavro, "Old voice", "Speakers", 3, -2, 40, "ws://user:pw@old.example/", "nova"};
    const SpeechSettings next{
        Engine::sapi5, "Névoa", "Headset (USB)", -7, 5, 90, "wss://user:pw@new.example:8443/tts",
        "aria"};
    for (const bool had_file : {true, false}) {
        SCOPED_TRACE(had_file ? "a settings file existed" : "the first save");
        const SpeechSettings before = had_file ? earlier : SpeechSettings{};
        bool saw_before = false, saw_next = false;
        for (std::size_t budget = 0;; ++budget) {
            SCOPED_TRACE("interrupted after " + std::to_string(budget) + " steps");
            SettingsFolder folder;
            MemoryCredentialStore store;
            if (had_file) {
                save_speech_settings(earlier, &store);
            }
            InterruptingFiles files(budget);
            try {
                save_speech_settings(next, &store, &files);
            } catch (const Interrupted&) {
            }
            const SpeechSettings loaded = load_speech_settings(&store);
            EXPECT_TRUE(loaded == before || loaded == next) << ::testing::PrintToString(loaded);
            saw_before = saw_before || loaded == before;
            saw_next = saw_next || loaded == next;

            // Whatever was left behind does not stand in the way of the next save.
            save_speech_settings(next, &store);
            EXPECT_EQ(load_speech_settings(&store), next);
            if (!files.interrupted()) {
                EXPECT_EQ(loaded, next);
                break;
            }
            ASSERT_LT(budget, 10'000u) << "the save never completes";
        }
        EXPECT_TRUE(saw_before);
        EXPECT_TRUE(saw_next);
    }
}

}  // namespace
}  // namespace orlune::speech
