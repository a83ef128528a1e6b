// SPDX-License-Identifier: MIT
#include "orlune/gui/reading_dialog/global_keys_page.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "gui/dialog_fixture_support.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace orlune::gui {
namespace {

using reading::ReadingCommand;
using reading::ReadingSettings;
using testing::set_check;

// The tests name commands, never positions: each field is found by its
// command, and each key and caption comes from the commands' table.
std::size_t field_of(ReadingCommand command) {
    const auto& all = reading::ALL_READING_COMMANDS;
    return static_cast<std::size_t>(std::find(all.begin(), all.end(), command) - all.begin());
}

std::string default_key(ReadingCommand command) {
    return std::string(reading::reading_command_info(command).default_global_key);
}

std::string label(ReadingCommand command) {
    return std::string(reading::reading_command_label(command));
}

using Chords = decltype(reading::GlobalKeys{}.chords);

Chords default_chords() {
    Chords chords;
    for (std::size_t i = 0; i < chords.size(); ++i) {
        chords[i] = default_key(reading::ALL_READING_COMMANDS[i]);
    }
    return chords;
}

class GlobalKeysPageTest : public ::testing::Test {
protected:
    void SetUp() override { _frame = new wxFrame(nullptr, wxID_ANY, "parent"); }
    // Destroy() on a top-level window just queues it for deletion. The idle pass carries the
    // deletion out, so the frame and its page are gone before the next test.
    void TearDown() override {
        _frame->Destroy();
        wxTheApp->ProcessIdle();
    }

    // The reference holds until the page is destroyed or the frame goes in TearDown(). The caller
    // must not delete it.
    GlobalKeysPage& open(const ReadingSettings& settings) {
        auto* page = new GlobalKeysPage(_frame, settings);
        _frame->Show();
        return *page;
    }

private:
    wxFrame* _frame = nullptr;
};

TEST_F(GlobalKeysPageTest, ShowsTheKeysAndStoresWhatWasTypedInItsUsualSpelling) {
    using enum ReadingCommand;
    ReadingSettings settings;
    EXPECT_EQ(settings.global_keys.chords, default_chords()) << "the defaults are the table's";
    settings.global_keys.chords[field_of(repeat)] = "";  // off
    GlobalKeysPage& page = open(settings);
    EXPECT_TRUE(page.use_global_keys->GetValue());
    EXPECT_EQ(page.key_fields[field_of(pause_resume)]->GetValue(), default_key(pause_resume));
    EXPECT_EQ(page.key_fields[field_of(repeat)]->GetValue(), "");

    page.key_fields[field_of(skip)]->SetValue("  alt+ctrl+k ");
    page.key_fields[field_of(repeat)]->SetValue("Super+F9");
    page.key_fields[field_of(start_stop)]->SetValue("");
    ReadingSettings stored;
    stored.catch_up.enabled = true;  // other pages' settings stay as they are
    page.store(stored);
    EXPECT_TRUE(stored.catch_up.enabled);
    EXPECT_TRUE(stored.global_keys.enabled);
    Chords expected = default_chords();
    expected[field_of(skip)] = "Ctrl+Alt+K";
    expected[field_of(repeat)] = "Super+F9";
    expected[field_of(start_stop)] = "";
    EXPECT_EQ(stored.global_keys.chords, expected);

    // Switched off: the fields are greyed, their texts kept.
    set_check(*page.use_global_keys, false);
    for (wxTextCtrl* field : page.key_fields) {
        EXPECT_FALSE(field->IsEnabled());
    }
    page.store(stored);
    EXPECT_FALSE(stored.global_keys.enabled);
    EXPECT_EQ(stored.global_keys.chords, expected);
    set_check(*page.use_global_keys, true);
    EXPECT_TRUE(page.key_fields[field_of(read_newest)]->IsEnabled());
}

TEST_F(GlobalKeysPageTest, NamesTheCommandWhoseKeyIsInvalidOrTakenTwice) {
    using enum ReadingCommand;
    struct Case {
        ReadingCommand command;
        std::string text;
        std::string problem;  // "" for none
    };
    std::string pause_written_otherwise = default_key(pause_resume);
    std::transform(pause_written_otherwise.begin(), pause_written_otherwise.end(),
                   pause_written_otherwise.begin(), [](char c) {
                       return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                   });
    const Case cases[] = {
        {pause_resume, "Ctrl+Alt+Foo",
         "The key for " + label(pause_resume) +
             " is not valid: \"Foo\" is not a key name. Use a letter, a digit, F1 to F24, or a "
             "name such as Space, Home or PageUp."},
        {say_waiting, "Shift+W",
         "The key for " + label(say_waiting) +
             " is not valid: Shift+W needs Ctrl, Alt or Super as well: without them the key "
             "would be taken away from typing in every program."},
        {start_stop, pause_written_otherwise,
         "The key for " + label(start_stop) + " is also the key for " + label(pause_resume) + ": " +
             default_key(pause_resume) + ". Give each command a key of its own."},
        {skip, "", ""},  // a key switched off is no problem
        {read_newest, "Ctrl+Alt+Shift+F12", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GlobalKeysPage& page = open(ReadingSettings{});
        page.key_fields[field_of(c.command)]->SetValue(c.text);
        const std::optional<std::string> problem = page.problem();
        if (c.problem.empty()) {
            EXPECT_FALSE(problem) << *problem;
        } else {
            ASSERT_TRUE(problem);
            EXPECT_EQ(*problem, c.problem);
            // With global keys off nothing is bound, so nothing is wrong.
            set_check(*page.use_global_keys, false);
            EXPECT_FALSE(page.problem());
        }
        page.Destroy();
    }
}

#ifdef __WXGTK__
AtkObject* accessible_of(wxWindow& control) {
    return gtk_widget_get_accessible(static_cast<GtkWidget*>(control.GetHandle()));
}

TEST_F(GlobalKeysPageTest, EveryControlIsNamedAndEachFieldIsLabelledByItsCaption) {
    GlobalKeysPage& page = open(ReadingSettings{});
    wxTheApp->ProcessIdle();  // wxGTK relates texts to controls as it orders the tab chain
    AtkObject* switch_object = accessible_of(*page.use_global_keys);
    EXPECT_STREQ(atk_object_get_name(switch_object), "Use global keys");
    // A screen reader says a control's label in place of its name: the
    // introduction above the switch is its description, never its label.
    AtkRelationSet* switch_relations = atk_object_ref_relation_set(switch_object);
    EXPECT_EQ(atk_relation_set_get_relation_by_type(switch_relations, ATK_RELATION_LABELLED_BY),
              nullptr);
    g_object_unref(switch_relations);
    // Said at every visit: a few words; the long introduction is only shown.
    EXPECT_STREQ(atk_object_get_description(switch_object), "Keys that work in every program");
    // The window's keys, from the commands' table, each said with its key first.
    std::string expected_window_keys = "In the main window: ";
    for (const reading::ReadingCommandInfo& info : reading::READING_COMMANDS) {
        if (info.window_key != 0) {
            expected_window_keys += std::string(info.window_key_spoken) + ", ";
        }
    }
    expected_window_keys.replace(expected_window_keys.size() - 2, 2, ".");
    std::string window_keys = page.window_keys->GetLabel().utf8_string();
    std::replace(window_keys.begin(), window_keys.end(), '\n', ' ');  // wrapped to fit
    EXPECT_EQ(window_keys, expected_window_keys);
    EXPECT_EQ(window_keys.rfind("In the main window: Control+P pause, Control+K skip, ", 0), 0u);
    for (const ReadingCommand command : reading::ALL_READING_COMMANDS) {
        const std::string caption = label(command);
        SCOPED_TRACE(caption);
        wxTextCtrl& field = *page.key_fields[field_of(command)];
        EXPECT_EQ(field.GetName(), caption);
        AtkObject* object = accessible_of(field);
        EXPECT_STREQ(atk_object_get_name(object), caption.c_str());
        AtkRelationSet* relations = atk_object_ref_relation_set(object);
        AtkRelation* labelled_by =
            atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABELLED_BY);
        ASSERT_NE(labelled_by, nullptr);
        GPtrArray* targets = atk_relation_get_target(labelled_by);
        ASSERT_EQ(targets->len, 1u);
        EXPECT_STREQ(atk_object_get_name(ATK_OBJECT(g_ptr_array_index(targets, 0))),
                     caption.c_str());
        g_object_unref(relations);
        // The example is a description, not the field's text, and the
        // field's own default key, never another command's; said only while
        // the field is empty (filled, it would repeat the key).
        const std::string example =
            "Example: " + std::string(reading::reading_command_info(command).default_global_key);
        EXPECT_STREQ(atk_object_get_description(object), "");
        field.ChangeValue("");
        EXPECT_STREQ(atk_object_get_description(object), example.c_str());
    }
}
#endif

}  // namespace
}  // namespace orlune::gui
