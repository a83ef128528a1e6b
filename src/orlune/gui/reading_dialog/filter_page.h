// SPDX-License-Identifier: MIT
#pragma once

// The "What gets read" page of the Reading options dialog: the kinds of lines
// and the authors' roles that are read, the ignored authors and the blocked
// words. A page as reading_page.h describes. UI thread only.

#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <optional>
#include <string>

#include "orlune/reading/reading_settings.h"

namespace orlune::gui {

class FilterPage : public wxPanel {
public:
    FilterPage(wxWindow* parent, const reading::ReadingSettings& settings);

    void store(reading::ReadingSettings& settings) const;
    // With no kind or no role ticked nothing at all would be read, which is
    // what Pause is for: that asks for a tick instead. Lists too long for the
    // settings file to keep are refused here, before anything is written.
    std::optional<std::string> problem() const;
    // The first box of the group that needs a tick, or the longer list.
    wxWindow* problem_control() const;

    // Controls, in tab order.
    wxCheckBox* messages_check = nullptr;
    wxCheckBox* paid_check = nullptr;
    wxCheckBox* memberships_check = nullptr;
    wxCheckBox* events_check = nullptr;
    wxCheckBox* owner_check = nullptr;
    wxCheckBox* moderators_check = nullptr;
    wxCheckBox* members_check = nullptr;
    wxCheckBox* verified_check = nullptr;
    wxCheckBox* everyone_else_check = nullptr;
    wxTextCtrl* ignored_authors_ctrl = nullptr;
    wxTextCtrl* blocked_words_ctrl = nullptr;

private:
    bool _any_kind() const;
    bool _any_role() const;
    bool _fits() const;

    reading::ReadingSettings _given;  // what the page does not show, for _fits
};

// The texts of FilterPage::problem.
inline constexpr char NO_KIND_READ[] =
    "Nothing would be read. Tick at least one kind of line to read.";
inline constexpr char NO_ROLE_READ[] =
    "Nothing would be read. Tick at least one kind of author to read.";
inline constexpr char LISTS_TOO_LONG[] =
    "The ignored authors and blocked words are too long to be kept: the reading settings may "
    "take at most 64 KiB. Remove some of them.";

}  // namespace orlune::gui
