// SPDX-License-Identifier: MIT
#pragma once

// The "Speech" page of the Reading options dialog: where reading resumes after
// a pause, catching up when reading falls behind, and how a line is cleaned
// for speech. A page as reading_page.h describes. UI thread only.

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>

#include <optional>
#include <string>

#include "orlune/reading/reading_settings.h"

namespace orlune::gui {

class SpeechPage : public wxPanel {
public:
    SpeechPage(wxWindow* parent, const reading::ReadingSettings& settings);

    void store(reading::ReadingSettings& settings) const;
    // Every value this page can show is one the settings take.
    std::optional<std::string> problem() const { return std::nullopt; }

    // The catch-up box switched: the catch-up details follow it.
    void on_catch_up_changed(wxCommandEvent& event);

    // Controls, in tab order.
    wxChoice* resume_from_choice = nullptr;
    wxCheckBox* catch_up_check = nullptr;
    wxChoice* behind_seconds_choice = nullptr;
    wxCheckBox* keep_paid_check = nullptr;
    wxCheckBox* keep_memberships_check = nullptr;
    wxChoice* links_choice = nullptr;
    wxCheckBox* collapse_repeats_check = nullptr;
    wxCheckBox* custom_emoji_check = nullptr;
    wxChoice* max_characters_choice = nullptr;
    wxChoice* names_choice = nullptr;

private:
    // The catch-up details are usable only while catching up is on.
    void _update_enabled();
};

}  // namespace orlune::gui
