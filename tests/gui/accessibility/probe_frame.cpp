// SPDX-License-Identifier: MIT
// A small window whose controls are named through the accessibility helpers, for the AT-SPI
// test to read as a screen reader would. It closes itself after a minute in case nobody ends it.

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include "orlune/gui/accessibility/accessible_names.h"
#include "orlune/gui/accessibility/control_accessible.h"
#include "orlune/gui/accessibility/read_only_choice.h"

namespace {

using orlune::gui::relate_label;
using orlune::gui::set_control_name;

class ProbeFrame : public wxFrame {
public:
    ProbeFrame()
        : wxFrame(nullptr, wxID_ANY, "Accessibility probe", wxDefaultPosition, wxSize(640, 760)) {
        auto* panel = new wxPanel(this);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        // Each label comes before its control, as in the program's windows.
        auto labelled = [&](const wxString& caption, auto make_control) {
            auto* label = new wxStaticText(panel, wxID_ANY, caption);
            wxWindow* control = make_control();
            sizer->Add(label);
            sizer->Add(control, 0, wxEXPAND | wxBOTTOM, 6);
            set_control_name(*control, caption);
            relate_label(*label, *control);
            return control;
        };

        wxWindow* link = labelled("Stream link", [&] { return new wxTextCtrl(panel, wxID_ANY); });
        labelled("Log", [&] {
            return new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 120),
                                  wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxHSCROLL);
        });
        labelled("Voice", [&] {
            wxArrayString voices;
            voices.Add("Alto");
            voices.Add("Bass");
            return orlune::gui::make_read_only_choice(panel, voices);
        });
        // Sliders that draw their value: GTK's own description would be that value.
        auto* rate = static_cast<wxSlider*>(labelled("Rate", [&] {
            return new wxSlider(panel, wxID_ANY, 0, -10, 10, wxDefaultPosition, wxDefaultSize,
                                wxSL_HORIZONTAL | wxSL_AUTOTICKS | wxSL_VALUE_LABEL);
        }));
        labelled("Volume", [&] {
            return new wxSlider(panel, wxID_ANY, 100, 0, 100, wxDefaultPosition, wxDefaultSize,
                                wxSL_HORIZONTAL | wxSL_LABELS);
        });
        // Voice choosers as the main window has them: idle (empty and disabled), and one that
        // is filled and enabled after it was shown.
        auto chooser = [&](const wxString& caption) {
            return static_cast<wxChoice*>(labelled(caption, [&] {
                wxChoice* combo = orlune::gui::make_read_only_choice(panel);
                combo->Disable();
                return combo;
            }));
        };
        chooser("Idle chooser");
        wxChoice* filled = chooser("Filled chooser");

        // A button named apart from its label shows that the name, not the label, is spoken.
        auto* go = new wxButton(panel, wxID_ANY, "Go");
        set_control_name(*go, "Go now");
        sizer->Add(go);
        auto* later = new wxButton(panel, wxID_ANY, "Later");
        set_control_name(*later, "Later");
        later->Disable();
        sizer->Add(later);
        // Captioned through the wrapper's entry point, as the options dialog names its controls.
        auto* pitch = new wxSlider(panel, wxID_ANY, 2, 0, 5);
        orlune::gui::_set_control_caption(*pitch, "Pitch");
        sizer->Add(pitch, 0, wxEXPAND);

        // Moving the pitch to p sets the rate's range to -10p to 10p, so that a client can
        // change a range while it watches the bus.
        pitch->Bind(wxEVT_SLIDER, [rate, pitch](wxCommandEvent&) {
            rate->SetRange(-10 * pitch->GetValue(), 10 * pitch->GetValue());
        });

        panel->SetSizer(sizer);
        // The range changes after creation; the description must follow it.
        CallAfter([rate] { rate->SetRange(-5, 50); });
        CallAfter([filled] {
            filled->Append("Alto");
            filled->Append("Bass");
            filled->SetSelection(1);
            filled->Enable();
        });
        CallAfter([link] { link->SetFocus(); });
        _deadline.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Close(true); });
        _deadline.StartOnce(60000);
    }

private:
    wxTimer _deadline;
};

class ProbeApp : public wxApp {
public:
    bool OnInit() override {
        (new ProbeFrame())->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(ProbeApp);

int main(int argc, char** argv) {
    return wxEntry(argc, argv);
}
