// SPDX-License-Identifier: MIT
// The program's reading rules as the session is given them: the real
// filters, catch-up rule and spoken line behind the seam, and reading.json
// beside the speech settings on the real file system.

#include "orlune/session/reading_wiring.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "speech/settings_test_support.h"

namespace orlune::session {
namespace {

// The id is built from the text, so two messages with equal text also share an id: "spammer" gives
// "i-spammer".
chat_client::ChatMessage message(std::string author, std::string text) {
    // Braced initializers run left to right, so the id copies the text before the last member
    // moves it away.
    return {.id = "i-" + text, .author = std::move(author), .text = std::move(text)};
}

TEST(ReadingWiringTest, AChangedFilterIsFollowedAtOnceAndTheSpokenLineIsCleaned) {
    // One selection serves the whole test, because both the chosen filter and the last author are
    // carried from call to call.
    LineSelection selection = reading_line_selection();
    reading::ReadFilter blocking;
    blocking.blocked_words = {"spam"};
    const reading::ReadFilter everything;
    // Each new choice counts from the line after it, both ways.
    EXPECT_TRUE(selection.is_read(message("Ann", "buy spam now"))) << "none chosen: every line";
    selection.filter_chosen(blocking);
    EXPECT_FALSE(selection.is_read(message("Ann", "buy spam now")));
    selection.filter_chosen(everything);
    EXPECT_TRUE(selection.is_read(message("Ann", "buy spam now")));
    selection.filter_chosen(blocking);
    // The capital letter and the exclamation mark show that neither case nor punctuation hides a
    // blocked word.
    EXPECT_FALSE(selection.is_read(message("Ann", "Spam!")));
    EXPECT_TRUE(selection.is_read(message("Ann", "spammer"))) << "whole words only";

    reading::CleanSpeech cleaning;
    cleaning.links = reading::LinkSpeech::word_link;
    cleaning.names = reading::NameSpeech::name_when_changed;
    // Ann is named here although is_read has seen her several times: only line_for counts as
    // speaking an author.
    EXPECT_EQ(selection.line_for(message("Ann", "see https://example.org/x"), cleaning),
              "Ann: see link");
    // Same author as the line before, so name_when_changed drops the name.
    EXPECT_EQ(selection.line_for(message("Ann", "again"), cleaning), "again");
    selection.forget_last_author();
    EXPECT_EQ(selection.line_for(message("Ann", "after a stop"), cleaning), "Ann: after a stop");

    chat_client::ChatMessage paid = message("Bob", "thanks");
    paid.kind = chat_client::ChatMessageKind::paid_message;
    // The empty braces pass default catch-up settings; under them the paid message is kept and
    // Bob's plain line below is not.
    EXPECT_TRUE(selection.kept_when_behind(paid, {}));
    EXPECT_FALSE(selection.kept_when_behind(message("Bob", "hi"), {}));
}

TEST(ReadingWiringTest, TheStoreKeepsTheSettingsInReadingJsonBesideTheSpeechSettings) {
    const speech::testing::SettingsFolder folder;
    const std::shared_ptr<ReadingSettingsStore> store = file_reading_store();
    const LoadedReadingSettings first = store->load();
    EXPECT_EQ(first.settings, reading::ReadingSettings{});
    EXPECT_EQ(first.problem, std::nullopt) << "a first run is no problem";

    reading::ReadingSettings chosen;
    chosen.catch_up.enabled = true;
    chosen.filter.ignored_authors = {"Nightbot"};
    store->save(chosen);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.folder() / "reading.json"));
    EXPECT_FALSE(std::filesystem::exists(folder.file())) << "settings.json is not written";
    EXPECT_EQ(store->load().settings, chosen);

    // The temporary stream closes at the end of this statement, so the unclosed array is in the
    // file before load reads it.
    std::ofstream(folder.folder() / "reading.json", std::ios::trunc) << "[1, 2";
    const LoadedReadingSettings damaged = store->load();
    EXPECT_EQ(damaged.settings, reading::ReadingSettings{});
    // A fatal check, since the next line dereferences the optional.
    ASSERT_TRUE(damaged.problem);
    EXPECT_NE(damaged.problem->find("reading.json"), std::string::npos) << *damaged.problem;
}

}  // namespace
}  // namespace orlune::session
