#include "orlune/gui/accessibility/accessible_names.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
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

#else

TEST_F(AccessibleNamesTest, NameBecomesTheControlName) {
    auto* link = new wxTextCtrl(_panel, wxID_ANY);
    set_control_name(*link, "YouTube livestream link");
    EXPECT_EQ(link->GetName(), "YouTube livestream link");
}

#endif

}  // namespace
}  // namespace orlune::gui
