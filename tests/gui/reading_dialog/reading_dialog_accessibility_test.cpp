// SPDX-License-Identifier: MIT
// What assistive technology is told about every control of the Reading
// options dialog: on GTK the ATK objects of the native widgets, which the
// accessibility bus hands to the screen reader.

#include <gtest/gtest.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <string>

#include "gui/reading_dialog/reading_dialog_fixture.h"
#include "orlune/gui/reading_dialog/reading_dialog.h"

namespace orlune::gui {
namespace {

using testing::ReadingDialogTest;

// The widget a screen reader announces for the control: the text view inside
// a multi-line field, the native widget of anything else.
AtkObject* announced(wxWindow& control) {
    auto* widget = static_cast<GtkWidget*>(control.GetHandle());
    if (GTK_IS_SCROLLED_WINDOW(widget)) {
        widget = gtk_bin_get_child(GTK_BIN(widget));
    }
    return gtk_widget_get_accessible(widget);
}

std::string name_of(AtkObject* object) {
    const char* name = atk_object_get_name(object);
    return name != nullptr ? name : "";
}

// The names of the objects that `object` is labelled by.
std::string labelled_by(AtkObject* object) {
    std::string names;
    AtkRelationSet* relations = atk_object_ref_relation_set(object);
    if (AtkRelation* relation =
            atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABELLED_BY)) {
        GPtrArray* targets = atk_relation_get_target(relation);
        for (guint i = 0; i < targets->len; ++i) {
            names +=
                (names.empty() ? "" : "|") + name_of(ATK_OBJECT(g_ptr_array_index(targets, i)));
        }
    }
    g_object_unref(relations);
    return names;
}

TEST_F(ReadingDialogTest, EveryControlIsHeardByItsNameRoleAndLabel) {
    // Catching up on, so that its details take the focus as well.
    reading::ReadingSettings settings;
    settings.catch_up.enabled = true;
    ReadingOptionsDialog& dialog = open(settings);
    // Shown: the toolkit relates some labels to widgets only as they are shown.
    dialog.Show();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield();
    SpeechPage& speech = *dialog.speech_page;
    FilterPage& filter = *dialog.filter_page;
    struct Expected {
        wxWindow* control;
        const char* name;
        AtkRole role;
        bool labelled;  // a caption beside it, related to it
    };
    const Expected expected[] = {
        {speech.resume_from_choice, "After a pause, resume from", ATK_ROLE_COMBO_BOX, true},
        {speech.catch_up_check, "Skip lines when reading falls behind", ATK_ROLE_CHECK_BOX, false},
        {speech.behind_seconds_choice, "Seconds behind", ATK_ROLE_COMBO_BOX, true},
        {speech.keep_paid_check, "Still read Super Chats and Stickers", ATK_ROLE_CHECK_BOX, false},
        {speech.keep_memberships_check, "Still read memberships", ATK_ROLE_CHECK_BOX, false},
        {speech.links_choice, "Links", ATK_ROLE_COMBO_BOX, true},
        {speech.collapse_repeats_check, "Say repeated emoji and characters once, with their count",
         ATK_ROLE_CHECK_BOX, false},
        {speech.custom_emoji_check, "Say custom emoji by name", ATK_ROLE_CHECK_BOX, false},
        {speech.max_characters_choice, "Longest spoken message in characters", ATK_ROLE_COMBO_BOX,
         true},
        {speech.names_choice, "Author names", ATK_ROLE_COMBO_BOX, true},
        {filter.messages_check, "Messages", ATK_ROLE_CHECK_BOX, false},
        {filter.paid_check, "Super Chats and Stickers", ATK_ROLE_CHECK_BOX, false},
        {filter.memberships_check, "Memberships", ATK_ROLE_CHECK_BOX, false},
        {filter.events_check, "Raids, polls, pinned messages and chat modes", ATK_ROLE_CHECK_BOX,
         false},
        {filter.owner_check, "Owner", ATK_ROLE_CHECK_BOX, false},
        {filter.moderators_check, "Moderators", ATK_ROLE_CHECK_BOX, false},
        {filter.members_check, "Members", ATK_ROLE_CHECK_BOX, false},
        {filter.verified_check, "Verified", ATK_ROLE_CHECK_BOX, false},
        {filter.everyone_else_check, "Everyone else", ATK_ROLE_CHECK_BOX, false},
        {filter.ignored_authors_ctrl, "Ignored authors, one name or channel a line", ATK_ROLE_TEXT,
         true},
        {filter.blocked_words_ctrl, "Blocked words, one a line", ATK_ROLE_TEXT, true},
    };
    for (const Expected& want : expected) {
        SCOPED_TRACE(want.name);
        AtkObject* object = announced(*want.control);
        EXPECT_EQ(name_of(object), want.name);
        EXPECT_EQ(want.control->GetName().utf8_string(), want.name);
        EXPECT_EQ(atk_object_get_role(object), want.role);
        EXPECT_EQ(labelled_by(object), want.labelled ? want.name : "");
        EXPECT_TRUE(want.control->CanAcceptFocusFromKeyboard());
    }

    // Each group is named by its title, and labelled by nothing else.
    for (const char* title : {"Catching up", "Clean speech", "Lines read", "Authors read"}) {
        SCOPED_TRACE(title);
        auto* group = dynamic_cast<wxStaticBox*>(wxWindow::FindWindowByName(title, &dialog));
        ASSERT_NE(group, nullptr);
        AtkObject* object = gtk_widget_get_accessible(static_cast<GtkWidget*>(group->GetHandle()));
        EXPECT_EQ(name_of(object), title);
        EXPECT_EQ(labelled_by(object), "");
    }

    AtkObject* window = gtk_widget_get_accessible(static_cast<GtkWidget*>(dialog.GetHandle()));
    EXPECT_EQ(atk_object_get_role(window), ATK_ROLE_DIALOG);
    EXPECT_EQ(name_of(window), "Reading options");
    // The page tabs, one per page, heard by their titles.
    AtkObject* tabs =
        gtk_widget_get_accessible(static_cast<GtkWidget*>(dialog.notebook->GetHandle()));
    EXPECT_EQ(atk_object_get_role(tabs), ATK_ROLE_PAGE_TAB_LIST);
    const char* titles[] = {"Speech", "What gets read", "Global keys"};
    ASSERT_EQ(atk_object_get_n_accessible_children(tabs), std::size(titles));
    for (int i = 0; i < static_cast<int>(std::size(titles)); ++i) {
        AtkObject* tab = atk_object_ref_accessible_child(tabs, i);
        EXPECT_EQ(atk_object_get_role(tab), ATK_ROLE_PAGE_TAB);
        EXPECT_EQ(name_of(tab), titles[i]);
        g_object_unref(tab);
    }
}

}  // namespace
}  // namespace orlune::gui
