// SPDX-License-Identifier: MIT
#pragma once

// The modal Options dialog: speech engine, SAPI5 voice and values with a voice
// test, the remote service's URI and password, and the audio output device.
// It shows only the panels of the chosen engine, loads the SAPI5 voices only
// when SAPI5 is chosen and refuses OK while the remote engine has an unusable
// URI. Everything here runs on the UI thread.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "orlune/gui/options_dialog/options_services.h"

namespace orlune::gui {

class SpeechOptionsDialog : public wxDialog {
public:
    // Builds the dialog for `settings`; the caller then shows it modally.
    SpeechOptionsDialog(wxWindow* parent, const speech::SpeechSettings& settings,
                        SpeechOptionsServices services);
    ~SpeechOptionsDialog() override;

    // The settings as the dialog shows them.
    speech::SpeechSettings get_settings() const;

    // Called by the toolkit when OK is pressed; false keeps the dialog open.
    bool Validate() override;

    // A new engine chosen: a test phrase of SAPI5 stops when SAPI5 is left,
    // and only the chosen engine's panels stay shown.
    void on_engine_changed(wxCommandEvent& event);
    // A combo's list opened or closed: its expanded flag follows.
    void on_combo_dropdown(wxCommandEvent& event);
    void on_combo_closeup(wxCommandEvent& event);
    // Speaks "This is a test using {voice}" with the chosen SAPI5 settings,
    // interrupting the previous test; a failure shows the "Speech Error" box.
    void on_test_voice(wxCommandEvent& event);
    // Lets go of the test output, then ends the dialog as Cancel does.
    void on_close(wxCloseEvent& event);

    wxPanel* speech_panel = nullptr;
    wxPanel* sapi5_panel = nullptr;
    wxPanel* zavro_panel = nullptr;
    wxPanel* audio_panel = nullptr;

    // The three lists are read-only lists (read_only_choice.h): one focus stop each for a
    // screen reader.
    wxChoice* engine_combo = nullptr;
    wxChoice* voice_combo = nullptr;
    wxSlider* rate_ctrl = nullptr;
    wxSlider* pitch_ctrl = nullptr;
    wxSlider* volume_ctrl = nullptr;
    wxButton* test_button = nullptr;
    wxTextCtrl* zavro_uri_ctrl = nullptr;
    wxTextCtrl* zavro_password_ctrl = nullptr;
    wxChoice* output_device_combo = nullptr;

private:
    // Tests read the selected engine, whether SAPI5 was loaded and whether a
    // test output is held.
    friend struct SpeechOptionsDialogTestAccess;

    // Fills the SAPI5 controls from a probe, once per dialog; throws with a
    // text for the user when the probe fails, and then tries again next time.
    void _ensure_sapi5_loaded();
    // Selects the engine (one not on offer as Auto) without a selection event.
    void _select_engine(speech::Engine engine);
    // The selected engine; Auto when nothing is selected.
    speech::Engine _selected_engine() const;
    // Starts each combo collapsed and lets its drop-down events switch the flag.
    void _bind_combo_accessibility_state(const std::vector<wxChoice*>& combos);
    // Selects the listed device the name means, or else the first one.
    void _select_output_device(const std::string& device_name);
    // Loads SAPI5 when it is chosen (falling back to Auto with the "Speech
    // Error" box), shows the chosen engine's panels and refits the dialog.
    void _update_visible_controls();
    // Stops and closes the held test output, if any; never fails.
    void _release_test_output();

    void _build_speech_panel();
    void _build_sapi5_panel();
    void _build_zavro_panel();
    void _build_audio_panel();
    void _show_speech_error(const std::string& text);

    SpeechOptionsServices _services;
    speech::SpeechSettings _settings;
    std::vector<EngineChoice> _engine_choices;
    bool _sapi5_loaded = false;
    std::unique_ptr<speech::SpeechOutput> _test_output;
};

// A labelled row: a static text showing `caption`, then `control` stretching,
// added to the panel's vertical sizer.
void _add_labeled_control(wxPanel* parent, wxBoxSizer* sizer, const wxString& caption,
                          wxWindow* control);

// The devices the dialog offers: the in-memory player's names, then the SAPI5
// audio output descriptions, normalised; "Default" alone when both give none.
std::vector<std::string> _list_audio_output_devices(const SpeechOptionsServices& services);

// The descriptions of the SAPI5 audio outputs, normalised; empty when no SAPI5
// output can be made. Never throws.
std::vector<std::string> _list_sapi5_output_devices(const SpeechOptionsServices& services);

}  // namespace orlune::gui
