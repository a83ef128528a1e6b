// SPDX-License-Identifier: MIT
#include "orlune/gui/accessibility/control_accessible.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "orlune/gui/accessibility/read_only_choice.h"

namespace orlune::gui {
namespace {

// Real controls on a frame of their own; the frame is gone after each test.
class ControlAccessibleTest : public ::testing::Test {
protected:
    // The panel is a child of the frame, and the tests put their controls on the panel, so
    // destroying the frame takes them all along. A test therefore needs no cleanup for a control
    // it creates with new.
    void SetUp() override {
        _frame = new wxFrame(nullptr, wxID_ANY, "controls");
        _panel = new wxPanel(_frame);
    }
    void TearDown() override {
        _frame->Destroy();
        // Destroy on a top-level window only queues it for deletion. Idle processing carries the
        // deletion out, so without this call the frame and its controls would live on into the
        // next test.
        wxTheApp->ProcessIdle();
    }

    // The read-only list the program uses on this toolkit.
    wxChoice* read_only_combo() { return make_read_only_choice(_panel, voices()); }
    // The other kind of read-only list (the one the program uses on Windows).
    wxChoice* other_read_only_combo() {
        // The result can be returned as a wxChoice pointer because wxComboBox derives from
        // wxChoice here, which lets the tests run the same checks on both kinds of list.
        return new wxComboBox(_panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, voices(),
                              wxCB_READONLY);
    }
    // Both kinds of list are filled from here, so index 1 is "Bass" in either.
    static wxArrayString voices() {
        wxArrayString items;
        items.Add("Alto");
        items.Add("Bass");
        return items;
    }

    // Both pointers are borrowed: wxWidgets owns the windows, and after TearDown they must not be
    // used.
    wxFrame* _frame = nullptr;
    wxPanel* _panel = nullptr;
};

TEST_F(ControlAccessibleTest, SliderIsDescribedByItsRangeAtTheMomentOfTheCall) {
    auto* slider = new wxSlider(_panel, wxID_ANY, 0, -10, 10);
    const ControlFacts before = describe_control(*slider, "Rate");
    EXPECT_EQ(answer_name(before, ACCESSIBLE_SELF).text, "Rate");
    EXPECT_EQ(answer_role(before, ACCESSIBLE_SELF).role, AccessibleRole::slider);
    EXPECT_EQ(answer_description(before, ACCESSIBLE_SELF).text, "Range -10 to 10");
    EXPECT_EQ(answer_value(before, ACCESSIBLE_SELF).text, "0");

    // The new range comes first and still contains the old position 0 as well as the new one, -2,
    // so neither call has to clamp the value.
    slider->SetRange(-3, 40);
    slider->SetValue(-2);
    // The facts are a snapshot, so the control is described again. The earlier snapshot would
    // still carry the range -10 to 10.
    const ControlFacts after = describe_control(*slider, "Rate");
    EXPECT_EQ(answer_description(after, ACCESSIBLE_SELF).text, "Range -3 to 40");
    EXPECT_EQ(answer_value(after, ACCESSIBLE_SELF).text, "-2");
}

TEST_F(ControlAccessibleTest, ReadOnlyComboReportsItsSelectionOrNothing) {
    // Both lists are created before the first pass of the loop, each on the same panel and with
    // nothing selected.
    for (wxChoice* combo : {read_only_combo(), other_read_only_combo()}) {
        SCOPED_TRACE(combo->GetClassInfo()->GetClassName());
        // An empty selection is still an answer: the status is ok with empty text, unlike a
        // button, which reports not_implemented for its value.
        EXPECT_EQ(answer_value(describe_control(*combo, "Voice"), ACCESSIBLE_SELF),
                  (AccessibleText{AccessibleStatus::ok, ""}));
        combo->SetSelection(1);
        EXPECT_EQ(answer_value(describe_control(*combo, "Voice"), ACCESSIBLE_SELF),
                  (AccessibleText{AccessibleStatus::ok, "Bass"}));
    }
}

TEST_F(ControlAccessibleTest, ComboStateFollowsTheSharedExpandedFlag) {
    wxChoice* combo = read_only_combo();
    // The lambda describes the control afresh on each call, so every check below sees the flag as
    // it stands at that moment. Keeping one ControlFacts would freeze the first state.
    auto state = [&] { return answer_state(describe_control(*combo, "Voice"), 0).state; };
    EXPECT_FALSE(combo_expanded(*combo)) << "a flag never set counts as collapsed";
    EXPECT_NE(state() & ACCESSIBLE_STATE_COLLAPSED, 0u);

    set_combo_expanded(*combo, true);
    EXPECT_NE(state() & ACCESSIBLE_STATE_EXPANDED, 0u);
    EXPECT_EQ(state() & ACCESSIBLE_STATE_COLLAPSED, 0u);

    // The flag is still true from the step above, so the false expected next can only come from
    // attaching the label. Code that needs the expanded state must set it after labelling, as the
    // following line does.
    _set_accessible_label(*combo, "Voice");
    EXPECT_FALSE(combo_expanded(*combo)) << "attaching the wrapper resets the flag";
    set_combo_expanded(*combo, true);
    set_combo_expanded(*combo, false);
    EXPECT_NE(state() & ACCESSIBLE_STATE_COLLAPSED, 0u);
}

TEST_F(ControlAccessibleTest, StatesComeFromTheLiveControl) {
    auto* button = new wxButton(_panel, wxID_ANY, "Test voice");
    auto* editable = new wxTextCtrl(_panel, wxID_ANY, "ws://host");
    auto* read_only = new wxTextCtrl(_panel, wxID_ANY, "line", wxDefaultPosition, wxDefaultSize,
                                     wxTE_MULTILINE | wxTE_READONLY);
    // Disabling has to come before describe_control, which records the enabled state at the time
    // of the call.
    button->Disable();
    const ControlFacts button_facts = describe_control(*button, "Test voice");
    EXPECT_NE(answer_state(button_facts, 0).state & ACCESSIBLE_STATE_UNAVAILABLE, 0u);
    EXPECT_EQ(answer_value(button_facts, 0).status, AccessibleStatus::not_implemented);

    const ControlFacts editable_facts = describe_control(*editable, "URI");
    // Compared whole rather than by mask, so an extra bit such as read-only or unavailable would
    // fail here too.
    EXPECT_EQ(answer_state(editable_facts, 0).state, ACCESSIBLE_STATE_FOCUSABLE);
    EXPECT_EQ(answer_value(editable_facts, 0).text, "ws://host");

    const ControlFacts read_only_facts = describe_control(*read_only, "Log");
    EXPECT_NE(answer_state(read_only_facts, 0).state & ACCESSIBLE_STATE_READONLY, 0u);
    EXPECT_EQ(answer_value(read_only_facts, 0).text, "line");
}

TEST_F(ControlAccessibleTest, RoleIsChosenByTheControlsClass) {
    auto* dialog = new wxDialog(_frame, wxID_ANY, "Options");
    const struct {
        const char* what;
        wxWindow* control;
        AccessibleRole role;
    } table[] = {
        {"dialog", dialog, AccessibleRole::dialog},
        {"button", new wxButton(_panel, wxID_ANY, "Start"), AccessibleRole::push_button},
        {"read-only list", read_only_combo(), AccessibleRole::combo_box},
        {"read-only combo box", other_read_only_combo(), AccessibleRole::combo_box},
        {"slider", new wxSlider(_panel, wxID_ANY, 0, 0, 5), AccessibleRole::slider},
        {"text control", new wxTextCtrl(_panel, wxID_ANY), AccessibleRole::text},
        {"panel", _panel, AccessibleRole::client},
    };
    // The panel row is the fallback: a window that is none of the known classes gets the client
    // role.
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(_accessible_role_for_control(*c.control), c.role);
    }
    // The table holds a pointer to the dialog, so this comes after the loop. The deletion itself
    // waits for the idle processing in TearDown.
    dialog->Destroy();
}

TEST_F(ControlAccessibleTest, CaptionBecomesTheControlNameAndTheReportedName) {
    auto* field = new wxTextCtrl(_panel, wxID_ANY);
    _set_control_caption(*field, "ZAVRO URI");
    EXPECT_EQ(field->GetName(), "ZAVRO URI");

    auto* other = new wxTextCtrl(_panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "kept");
    // The window name given to the constructor and the name reported to assistive technology are
    // separate here: GetName keeps "kept" while the accessible object answers "Shown".
    // _set_control_caption, by contrast, does change the window name.
    _set_accessible_label(*other, "Shown");
    EXPECT_EQ(other->GetName(), "kept") << "attaching the wrapper leaves the name alone";
#if wxUSE_ACCESSIBILITY
    ASSERT_NE(other->GetAccessible(), nullptr);
    wxString name;
    EXPECT_EQ(other->GetAccessible()->GetName(wxACC_SELF, &name), wxACC_OK);
    EXPECT_EQ(name, "Shown");
#endif
}

}  // namespace
}  // namespace orlune::gui
