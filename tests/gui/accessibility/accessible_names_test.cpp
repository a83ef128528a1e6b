#include "orlune/gui/accessibility/accessible_names.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <string>

#include "orlune/gui/accessibility/control_accessible.h"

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
    const wxString voices[] = {"Alto"};
    auto* voice = new wxComboBox(_panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 1, voices,
                                 wxCB_READONLY);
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
    ASSERT_TRUE(GTK_IS_ENTRY(inner(widget_of(*voice))));
    EXPECT_EQ(atk_name(inner(widget_of(*voice))), "ZAVRO voice");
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

TEST_F(AccessibleNamesTest, SliderDescriptionFollowsItsRange) {
    auto* rate = new wxSlider(_panel, wxID_ANY, 0, -10, 10);
    set_control_name(*rate, "Rate");
    EXPECT_EQ(atk_name(widget_of(*rate)), "Rate");
    EXPECT_EQ(atk_description(widget_of(*rate)), "Range -10 to 10");
    rate->SetRange(-20, 35);
    EXPECT_EQ(atk_description(widget_of(*rate)), "Range -20 to 35");

    describe_slider_range(*rate);  // a second call adds no second follower and stays right
    rate->SetRange(0, 100);
    EXPECT_EQ(atk_description(widget_of(*rate)), "Range 0 to 100");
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

#else

TEST_F(AccessibleNamesTest, NameBecomesTheControlName) {
    auto* link = new wxTextCtrl(_panel, wxID_ANY);
    set_control_name(*link, "YouTube livestream link");
    EXPECT_EQ(link->GetName(), "YouTube livestream link");
}

#endif

}  // namespace
}  // namespace orlune::gui
