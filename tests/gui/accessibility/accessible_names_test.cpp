// SPDX-License-Identifier: MIT
#include "orlune/gui/accessibility/accessible_names.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <string>

#include "orlune/gui/accessibility/control_accessible.h"
#include "orlune/gui/accessibility/read_only_choice.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace orlune::gui {
namespace {

class AccessibleNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        _frame = new wxFrame(nullptr, wxID_ANY, "names");
        _panel = new wxPanel(_frame);
    }
    void TearDown() override {
        _frame->Destroy();
        wxTheApp->ProcessIdle();
    }

    wxFrame* _frame = nullptr;
    wxPanel* _panel = nullptr;
};

#ifdef __WXGTK__

GtkWidget* widget_of(wxWindow& window) {
    return static_cast<GtkWidget*>(window.GetHandle());
}

std::string atk_name(GtkWidget* widget) {
    const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
    return name != nullptr ? name : "";
}

std::string atk_description(GtkWidget* widget) {
    const char* text = atk_object_get_description(gtk_widget_get_accessible(widget));
    return text != nullptr ? text : "";
}

GtkWidget* inner(GtkWidget* widget) {
    return gtk_bin_get_child(GTK_BIN(widget));
}

bool related(GtkWidget* from, AtkRelationType type, GtkWidget* to) {
    AtkRelationSet* set = atk_object_ref_relation_set(gtk_widget_get_accessible(from));
    const bool found = atk_relation_set_contains_target(set, type, gtk_widget_get_accessible(to));
    g_object_unref(set);
    return found;
}

TEST_F(AccessibleNamesTest, NameReachesTheWidgetThatTakesTheFocus) {
    auto* link = new wxTextCtrl(_panel, wxID_ANY);
    auto* log = new wxTextCtrl(_panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxHSCROLL);
    wxArrayString voices;
    voices.Add("Alto");
    wxChoice* voice = make_read_only_choice(_panel, voices);
    voice->SetSelection(0);
    auto* clear = new wxButton(_panel, wxID_ANY, "Clear Log");

    set_control_name(*link, "YouTube livestream link");
    set_control_name(*log, "Activity Log");
    set_control_name(*voice, "ZAVRO voice");
    set_control_name(*clear, "Clear log");

    EXPECT_EQ(link->GetName(), "YouTube livestream link");
    EXPECT_EQ(atk_name(widget_of(*link)), "YouTube livestream link");
    ASSERT_TRUE(GTK_IS_TEXT_VIEW(inner(widget_of(*log))));
    EXPECT_EQ(atk_name(inner(widget_of(*log))), "Activity Log");
    EXPECT_EQ(atk_name(widget_of(*voice)), "ZAVRO voice") << "not the combo's current value";
    ASSERT_TRUE(GTK_IS_COMBO_BOX(widget_of(*voice)));
    EXPECT_FALSE(gtk_combo_box_get_has_entry(GTK_COMBO_BOX(widget_of(*voice))))
        << "a read-only list has no entry of its own, so no second focus stop";
    EXPECT_EQ(atk_name(widget_of(*clear)), "Clear log") << "the name, not the label";
}

TEST_F(AccessibleNamesTest, LabelAndControlPointAtEachOther) {
    auto* log = new wxTextCtrl(_panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY);
    auto* label = new wxStaticText(_panel, wxID_ANY, "Activity Log");
    relate_label(*label, *log);

    GtkWidget* view = inner(widget_of(*log));
    EXPECT_TRUE(related(widget_of(*label), ATK_RELATION_LABEL_FOR, view));
    EXPECT_TRUE(related(view, ATK_RELATION_LABELLED_BY, widget_of(*label)));
    EXPECT_TRUE(related(widget_of(*log), ATK_RELATION_LABELLED_BY, widget_of(*label)));
}

TEST_F(AccessibleNamesTest, UnrelatedTextLabelsNoControlWhereAPlainStaticTextDoes) {
    // Each text made right before a check box, with a caption and its field after it.
    for (const bool unrelated : {false, true}) {
        SCOPED_TRACE(unrelated ? "unrelated text" : "plain static text");
        auto* panel = new wxPanel(_frame);
        const wxString introduction = "What this page is about.";
        wxStaticText* text = unrelated ? make_unrelated_text(panel, introduction)
                                       : new wxStaticText(panel, wxID_ANY, introduction);
        auto* box = new wxCheckBox(panel, wxID_ANY, "Use it");
        auto* caption = new wxStaticText(panel, wxID_ANY, "Key");
        auto* field = new wxTextCtrl(panel, wxID_ANY);
        relate_label(*caption, *field);
        _frame->Show();
        wxTheApp->ProcessIdle();  // wxGTK hands out mnemonic widgets as it orders the tab chain

        EXPECT_EQ(related(widget_of(*box), ATK_RELATION_LABELLED_BY, widget_of(*text)), !unrelated);
        EXPECT_FALSE(related(widget_of(*field), ATK_RELATION_LABELLED_BY, widget_of(*text)));
        EXPECT_TRUE(related(widget_of(*field), ATK_RELATION_LABELLED_BY, widget_of(*caption)));
        EXPECT_EQ(atk_name(widget_of(*text)), "What this page is about.");
        panel->Destroy();
    }
}

GtkWidget* scale_of(wxSlider& slider) {
    GtkWidget* widget = widget_of(slider);
    if (GTK_IS_SCALE(widget)) {
        return widget;
    }
    // With its bounds shown as labels, the slider is a box holding the labels and the scale.
    GtkWidget* scale = nullptr;
    gtk_container_foreach(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer found) {
            if (GTK_IS_SCALE(child)) {
                *static_cast<GtkWidget**>(found) = child;
            }
        },
        &scale);
    return scale;
}

TEST_F(AccessibleNamesTest, SliderDescriptionFollowsItsRangeWhetherOrNotItDrawsItsValue) {
    const struct {
        const char* what;
        long style;
    } cases[] = {
        {"plain", wxSL_HORIZONTAL},
        {"value drawn", wxSL_HORIZONTAL | wxSL_AUTOTICKS | wxSL_VALUE_LABEL},
        {"value and bounds drawn", wxSL_HORIZONTAL | wxSL_LABELS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* rate =
            new wxSlider(_panel, wxID_ANY, 3, -10, 10, wxDefaultPosition, wxDefaultSize, c.style);
        GtkWidget* scale = scale_of(*rate);
        ASSERT_NE(scale, nullptr);
        set_control_name(*rate, "Rate");
        EXPECT_EQ(atk_name(scale), "Rate");
        EXPECT_EQ(atk_description(scale), "Range -10 to 10");
        rate->SetRange(-20, 35);
        EXPECT_EQ(atk_description(scale), "Range -20 to 35");

        describe_slider_range(*rate);  // a second call adds no second follower and stays right
        rate->SetRange(0, 100);
        EXPECT_EQ(atk_description(scale), "Range 0 to 100");
    }
}

TEST_F(AccessibleNamesTest, SliderNotDescribedKeepsTheToolkitsOwnDescription) {
    auto* described = new wxSlider(_panel, wxID_ANY, 0, -10, 10, wxDefaultPosition, wxDefaultSize,
                                   wxSL_HORIZONTAL | wxSL_VALUE_LABEL);
    describe_slider_range(*described);
    auto* other = new wxSlider(_panel, wxID_ANY, 7, 0, 10, wxDefaultPosition, wxDefaultSize,
                               wxSL_HORIZONTAL | wxSL_VALUE_LABEL);
    // GTK answers with the value the scale draws.
    EXPECT_EQ(atk_description(widget_of(*other)), "7");
    EXPECT_EQ(atk_description(widget_of(*described)), "Range -10 to 10");
}

TEST_F(AccessibleNamesTest, DialogIsReportedAsDialogOnceNamed) {
    auto* named = new wxDialog(_frame, wxID_ANY, "Options");
    auto* captioned = new wxDialog(_frame, wxID_ANY, "Options");
    auto* marked = new wxDialog(_frame, wxID_ANY, "Other");
    auto role = [](wxWindow& window) {
        return atk_object_get_role(gtk_widget_get_accessible(widget_of(window)));
    };
    EXPECT_EQ(role(*named), ATK_ROLE_FRAME) << "GTK's own answer for a wx dialog";

    set_control_name(*named, "Options");
    _set_accessible_label(*captioned, "Options");
    mark_as_dialog(*marked);
    EXPECT_EQ(role(*named), ATK_ROLE_DIALOG);
    EXPECT_EQ(role(*captioned), ATK_ROLE_DIALOG);
    EXPECT_EQ(atk_name(widget_of(*captioned)), "Options");
    EXPECT_EQ(role(*marked), ATK_ROLE_DIALOG);
    EXPECT_EQ(role(*_frame), ATK_ROLE_FRAME) << "other windows keep their role";
    for (wxDialog* dialog : {named, captioned, marked}) {
        dialog->Destroy();
    }
}

TEST_F(AccessibleNamesTest, CaptionedControlsCarryTheirCaptionAsAccessibleName) {
    auto* pitch = new wxSlider(_panel, wxID_ANY, 0, -10, 10);
    _set_control_caption(*pitch, "Pitch");
    EXPECT_EQ(atk_name(widget_of(*pitch)), "Pitch");
    EXPECT_EQ(atk_description(widget_of(*pitch)), "Range -10 to 10");

    auto* field = new wxTextCtrl(_panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "kept");
    _set_accessible_label(*field, "ZAVRO URI");
    EXPECT_EQ(field->GetName(), "kept");
    EXPECT_EQ(atk_name(widget_of(*field)), "ZAVRO URI");
}

bool has_placeholder_attribute(GtkWidget* widget) {
    AtkAttributeSet* attributes = atk_object_get_attributes(gtk_widget_get_accessible(widget));
    bool found = false;
    for (GSList* item = attributes; item != nullptr; item = item->next) {
        found = found ||
                g_strcmp0(static_cast<AtkAttribute*>(item->data)->name, "placeholder-text") == 0;
    }
    atk_attribute_set_free(attributes);
    return found;
}

TEST_F(AccessibleNamesTest, ExampleHintIsTheDescriptionAndNeverTheFieldsText) {
    auto* link = new wxTextCtrl(_panel, wxID_ANY);
    auto* plain = new wxTextCtrl(_panel, wxID_ANY);
    set_example_hint(*link, "https://www.youtube.com/watch?v=...");
    plain->SetHint("ws://username@host:7774");

    EXPECT_EQ(link->GetHint(), "https://www.youtube.com/watch?v=...") << "still shown";
    EXPECT_EQ(atk_description(widget_of(*link)), "Example: https://www.youtube.com/watch?v=...");
    // Filled, the field is heard with its text and no example after it.
    link->ChangeValue("https://youtu.be/AbCdEfGhI_-");
    EXPECT_EQ(atk_description(widget_of(*link)), "");
    link->ChangeValue("");
    EXPECT_EQ(atk_description(widget_of(*link)), "Example: https://www.youtube.com/watch?v=...");
    EXPECT_FALSE(has_placeholder_attribute(widget_of(*link)));
    // GTK's own answer, which screen readers speak as if it were the text.
    EXPECT_TRUE(has_placeholder_attribute(widget_of(*plain)));
}

// A filled field that selects its text as it takes the focus is heard as
// "<text> selected", without its name or role: a named field keeps its text
// unselected when Tab reaches it.
TEST_F(AccessibleNamesTest, ANamedFieldTakesTheFocusWithItsTextUnselected) {
    auto* first = new wxTextCtrl(_panel, wxID_ANY, "first");
    auto* filled = new wxTextCtrl(_panel, wxID_ANY, "Ctrl+Alt+Shift+N");
    set_control_name(*filled, "Skip the current line");
    _frame->Show();
    first->SetFocus();
    filled->SetFocus();
    wxTheApp->ProcessIdle();
    gint start = 0;
    gint end = 0;
    EXPECT_FALSE(gtk_editable_get_selection_bounds(GTK_EDITABLE(widget_of(*filled)), &start, &end))
        << "selected from " << start << " to " << end;
}

TEST_F(AccessibleNamesTest, MessageBoxIsNamedAfterItsTitleWhileTheSpeakerLives) {
    auto make_box = [](const char* title) {
        GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                                GTK_BUTTONS_OK, "Enter a YouTube livestream URL.");
        gtk_window_set_title(GTK_WINDOW(box), title);
        return box;
    };
    GtkWidget* spoken = make_box("Invalid Stream Link");
    GtkWidget* later = make_box("Speech Error");
    {
        const MessageBoxTitleSpeaker speaker;
        gtk_widget_show(spoken);
    }
    gtk_widget_show(later);
    EXPECT_EQ(atk_name(spoken), "Invalid Stream Link");
    EXPECT_EQ(atk_name(later), "Error") << "GTK's own name, after the speaker has gone";
    gtk_widget_destroy(spoken);
    gtk_widget_destroy(later);
}

#else

TEST_F(AccessibleNamesTest, NameBecomesTheControlName) {
    auto* link = new wxTextCtrl(_panel, wxID_ANY);
    set_control_name(*link, "YouTube livestream link");
    EXPECT_EQ(link->GetName(), "YouTube livestream link");
}

#endif

}  // namespace
}  // namespace orlune::gui
