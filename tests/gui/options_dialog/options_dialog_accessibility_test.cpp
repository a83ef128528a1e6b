// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <wx/stattext.h>

#include <algorithm>

#include "gui/options_dialog/dialog_fixture.h"
#include "orlune/gui/accessibility/control_accessible.h"
#include "orlune/gui/options_dialog/options_dialog.h"

namespace orlune::gui {
namespace {

using testing::OptionsDialogTest;
using testing::settings_with_engine;

// What assistive technology is told about a control: on GTK the ATK object of its native
// widget, elsewhere the accessible wrapper.
std::string accessible_name(wxWindow& control) {
#ifdef __WXGTK__
    const char* name = atk_object_get_name(
        gtk_widget_get_accessible(static_cast<GtkWidget*>(control.GetHandle())));
    // ATK gives null for an unnamed object, and a std::string must not be built from null. The
    // returned string is a copy, so it does not depend on the ATK object.
    return name != nullptr ? name : "";
#elif wxUSE_ACCESSIBILITY
    wxString name;
    // Without a wrapper of its own, the control is judged by its label.
    if (control.GetAccessible() == nullptr) {
        return control.GetLabel().utf8_string();
    }
    // wxACC_SELF asks about the control itself, not one of its child elements.
    control.GetAccessible()->GetName(wxACC_SELF, &name);
    return name.utf8_string();
#else
    return control.GetName().utf8_string();
#endif
}

// The description the accessible wrapper gives for a control, worked out at the moment of the
// call.
std::string wrapper_description(wxWindow& control) {
    // Calls the functions behind the wrapper directly, so the result can be checked even where
    // assistive technology reads a native object instead.
    return answer_description(describe_control(control, control.GetName()), ACCESSIBLE_SELF).text;
}

TEST_F(OptionsDialogTest, EveryControlCarriesItsCaptionAsNameAndHasAWideLabelledRow) {
    SpeechOptionsDialog& dialog = open(settings_with_engine("sapi5"));
    struct Named {
        wxWindow* control;
        const char* caption;
        // False for the button and the dialog, which show their caption themselves and have no
        // static text beside them.
        bool labelled_row;
    };
    const Named controls[] = {
        {dialog.engine_combo, "Speech engine", true},
        {dialog.voice_combo, "Voice", true},
        {dialog.rate_ctrl, "Rate", true},
        {dialog.pitch_ctrl, "Pitch", true},
        {dialog.volume_ctrl, "Volume", true},
        {dialog.test_button, "Test voice", false},
        {dialog.zavro_uri_ctrl, "ZAVRO aggregor URI", true},
        {dialog.zavro_password_ctrl, "ZAVRO password", true},
        {dialog.output_device_combo, "Audio output device", true},
        {&dialog, "Options", false},
    };
    for (const Named& named : controls) {
        SCOPED_TRACE(named.caption);
        EXPECT_EQ(named.control->GetName().utf8_string(), named.caption);
        EXPECT_EQ(accessible_name(*named.control), named.caption);
        if (named.labelled_row) {
            EXPECT_GE(named.control->GetMinSize().GetWidth(), 420);
            // The row's static text shows the caption, on the control's own panel.
            const wxWindowList& siblings = named.control->GetParent()->GetChildren();
            // The siblings include the control itself; the cast to wxStaticText keeps a control
            // whose own label matches from passing as its caption.
            const bool captioned = std::any_of(siblings.begin(), siblings.end(), [&](wxWindow* w) {
                return dynamic_cast<wxStaticText*>(w) != nullptr &&
                       w->GetLabel().utf8_string() == named.caption;
            });
            EXPECT_TRUE(captioned);
        }
    }
    EXPECT_EQ(dialog.GetTitle(), "Options");
    EXPECT_EQ(dialog.test_button->GetLabel(), "Test voice");
    const wxString hint = dialog.zavro_uri_ctrl->GetHint();
    // Checks the shape of the example address, not its full text: scheme, a user part before "@",
    // and the port at the end.
    EXPECT_TRUE(hint.StartsWith("ws://") && hint.Contains("@") && hint.EndsWith(":7774")) << hint;
}

TEST_F(OptionsDialogTest, SliderDescriptionFollowsTheRangeThatSapi5Declares) {
    // Both limits differ from the usual -10 and 10, so a description left over from before the
    // engine change cannot pass.
    library.script().bounds.min_rate = -4;
    library.script().bounds.max_rate = 40;
    SpeechOptionsDialog& dialog = open(speech::SpeechSettings{});
    // With the default settings SAPI5 is not selected yet, so the sliders still have their general
    // ranges.
    EXPECT_EQ(wrapper_description(*dialog.rate_ctrl), "Range -10 to 10");
    EXPECT_EQ(wrapper_description(*dialog.volume_ctrl), "Range 0 to 100");

    choose_engine(dialog, "SAPI5");
    EXPECT_EQ(wrapper_description(*dialog.rate_ctrl), "Range -4 to 40");
    // The script left the pitch limits alone, so only the rate's description changes.
    EXPECT_EQ(wrapper_description(*dialog.pitch_ctrl), "Range -10 to 10");
}

TEST_F(OptionsDialogTest, OpensWithTheFocusOnTheEngineCombo) {
    SpeechOptionsDialog& dialog = open(settings_with_engine("zavro"));
    // Both flags start with the value that fails, so the test cannot pass if the callback does not
    // run.
    bool engine_focused = false;
    bool uri_focused = true;
    // Focus is sampled inside the modal loop, because the dialog has it only while it is open.
    run_modal(dialog, [&] {
        engine_focused = testing::is_focus_of_window(*dialog.engine_combo);
        uri_focused = testing::is_focus_of_window(*dialog.zavro_uri_ctrl);
    });
    EXPECT_TRUE(engine_focused);
    EXPECT_FALSE(uri_focused);
}

TEST_F(OptionsDialogTest, DropDownAndCloseUpSwitchTheExpandedFlagOfEachCombo) {
    SpeechOptionsDialog& dialog = open(settings_with_engine("sapi5"));
    for (wxChoice* combo : {dialog.engine_combo, dialog.voice_combo, dialog.output_device_combo}) {
        SCOPED_TRACE(combo->GetName().utf8_string());
        EXPECT_FALSE(combo_expanded(*combo));
        // Opening comes before closing, so each event has to change the flag: false to true, then
        // back to false. The events are sent by hand and no real list needs to drop down.
        for (const auto& [type, expanded] :
             {std::pair{wxEVT_COMBOBOX_DROPDOWN, true}, std::pair{wxEVT_COMBOBOX_CLOSEUP, false}}) {
            wxCommandEvent event(type, combo->GetId());
            event.SetEventObject(combo);
            combo->GetEventHandler()->ProcessEvent(event);
            EXPECT_EQ(combo_expanded(*combo), expanded);
        }
    }
}

}  // namespace
}  // namespace orlune::gui
