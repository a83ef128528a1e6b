#include "orlune/gui/reading_dialog/global_keys_page.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <algorithm>
#include <string>

#include "gui/dialog_fixture_support.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace orlune::gui {
namespace {

using reading::ReadingSettings;
using testing::set_check;

class GlobalKeysPageTest : public ::testing::Test {
protected:
    void SetUp() override { _frame = new wxFrame(nullptr, wxID_ANY, "parent"); }
    void TearDown() override {
        _frame->Destroy();
        wxTheApp->ProcessIdle();
    }

    GlobalKeysPage& open(const ReadingSettings& settings) {
        auto* page = new GlobalKeysPage(_frame, settings);
        _frame->Show();
        return *page;
    }

private:
    wxFrame* _frame = nullptr;
};

TEST_F(GlobalKeysPageTest, ShowsTheKeysAndStoresWhatWasTypedInItsUsualSpelling) {
    ReadingSettings settings;
    settings.global_keys.chords[2] = "";  // repeat: off
    GlobalKeysPage& page = open(settings);
    EXPECT_TRUE(page.use_global_keys->GetValue());
    EXPECT_EQ(page.key_fields[0]->GetValue(), "Ctrl+Alt+Shift+P");
    EXPECT_EQ(page.key_fields[2]->GetValue(), "");

    page.key_fields[1]->SetValue("  alt+ctrl+k ");
    page.key_fields[2]->SetValue("Super+F9");
    page.key_fields[5]->SetValue("");
    ReadingSettings stored;
    stored.catch_up.enabled = true;  // other pages' settings stay as they are
    page.store(stored);
    EXPECT_TRUE(stored.catch_up.enabled);
    EXPECT_TRUE(stored.global_keys.enabled);
    const std::array<std::string, 6> expected{"Ctrl+Alt+Shift+P", "Ctrl+Alt+K",       "Super+F9",
                                              "Ctrl+Alt+Shift+E", "Ctrl+Alt+Shift+W", ""};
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
    EXPECT_TRUE(page.key_fields[3]->IsEnabled());
}

TEST_F(GlobalKeysPageTest, NamesTheCommandWhoseKeyIsInvalidOrTakenTwice) {
    struct Case {
        std::size_t field;
        const char* text;
        const char* problem;  // "" for none
    };
    const Case cases[] = {
        {0, "Ctrl+Alt+Foo",
         "The key for Pause or resume reading is not valid: \"Foo\" is not a key name. Use a "
         "letter, a digit, F1 to F24, or a name such as Space, Home or PageUp."},
        {4, "Shift+W",
         "The key for Say how many lines wait is not valid: Shift+W needs Ctrl, Alt or Super as "
         "well: without them the key would be taken away from typing in every program."},
        {5, "ctrl+shift+alt+p",
         "The key for Start or stop is also the key for Pause or resume reading: "
         "Ctrl+Alt+Shift+P. Give each command a key of its own."},
        {1, "", ""},  // a key switched off is no problem
        {3, "Ctrl+Alt+Shift+F12", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GlobalKeysPage& page = open(ReadingSettings{});
        page.key_fields[c.field]->SetValue(c.text);
        const std::optional<std::string> problem = page.problem();
        if (*c.problem == '\0') {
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
    std::string window_keys = page.window_keys->GetLabel().utf8_string();
    std::replace(window_keys.begin(), window_keys.end(), '\n', ' ');  // wrapped to fit
    EXPECT_EQ(window_keys,
              "In the main window: Control+P pause, Control+K skip, Control+R repeat, "
              "Control+E newest line, Control+N lines waiting.");
    const char* captions[] = {"Pause or resume reading", "Skip the current line",
                              "Repeat the last line",    "Read the newest line",
                              "Say how many lines wait", "Start or stop"};
    for (std::size_t i = 0; i < page.key_fields.size(); ++i) {
        SCOPED_TRACE(captions[i]);
        wxTextCtrl& field = *page.key_fields[i];
        EXPECT_EQ(field.GetName(), captions[i]);
        AtkObject* object = accessible_of(field);
        EXPECT_STREQ(atk_object_get_name(object), captions[i]);
        AtkRelationSet* relations = atk_object_ref_relation_set(object);
        AtkRelation* labelled_by =
            atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABELLED_BY);
        ASSERT_NE(labelled_by, nullptr);
        GPtrArray* targets = atk_relation_get_target(labelled_by);
        ASSERT_EQ(targets->len, 1u);
        EXPECT_STREQ(atk_object_get_name(ATK_OBJECT(g_ptr_array_index(targets, 0))), captions[i]);
        g_object_unref(relations);
        // The example is a description, not the field's text, and the
        // field's own default key, never another command's; said only while
        // the field is empty (filled, it would repeat the key).
        const std::string example =
            "Example: " +
            std::string(
                reading::reading_command_info(reading::ALL_READING_COMMANDS[i]).default_global_key);
        EXPECT_STREQ(atk_object_get_description(object), "");
        field.ChangeValue("");
        EXPECT_STREQ(atk_object_get_description(object), example.c_str());
    }
}
#endif

}  // namespace
}  // namespace orlune::gui
