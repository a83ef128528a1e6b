// SPDX-License-Identifier: MIT
#include "orlune/gui/reading_dialog/reading_dialog.h"

#include <wx/sizer.h>

#include <utility>

#include "orlune/gui/accessibility/accessible_names.h"
#include "orlune/gui/accessibility/control_accessible.h"
#include "orlune/gui/accessibility/message_box.h"
#include "orlune/gui/accessibility/page_tabs.h"
#include "orlune/gui/layout.h"
#include "orlune/gui/text/wx_text.h"

namespace orlune::gui {

namespace {

// Shows a copy of the reading settings on notebook pages and gives back an edited copy. The
// constructor adds the pages through add_page, and from then on the dialog reaches each one only
// through its Entry. Pressing OK runs Validate, which hands the first problem to _show_problem and
// keeps the dialog open. get_settings reads the live controls, so it has to be called while the
// dialog still exists.
constexpr char TITLE[] = "Reading options";

// The first control of `page` that takes the keyboard focus, or the page.
wxWindow* first_control(wxWindow* page) {
    for (wxWindow* child : page->GetChildren()) {
        if (child->IsShown() && child->IsEnabled() && child->CanAcceptFocusFromKeyboard()) {
            return child;
        }
        if (!child->GetChildren().empty()) {
            // A nested search that finds nothing returns the window it was given, so getting
            // `child` back means going on with the next sibling.
            if (wxWindow* inner = first_control(child); inner != child) {
                return inner;
            }
        }
    }
    return page;
}

}  // namespace

ReadingOptionsDialog::ReadingOptionsDialog(wxWindow* parent,
                                           const reading::ReadingSettings& settings,
                                           std::optional<VoiceServices> voice)
    : wxDialog(parent, wxID_ANY, TITLE), _settings(settings) {
    SetName(TITLE);
    _set_accessible_label(*this, TITLE);

    notebook = new wxNotebook(this, wxID_ANY);
    notebook->SetName("Reading option pages");
    // One line per page, in tab order (reading_page.h says what a page is).
    speech_page = add_page<SpeechPage>("Speech");
    filter_page = add_page<FilterPage>("What gets read");
    global_keys_page = add_page<GlobalKeysPage>("Global keys");
    if (voice) {
        // `voice` is the constructor's own copy, so its services can be moved into the page;
        // without them voice_page stays null.
        voice_page = add_page<VoicePage>("Voice", std::move(*voice));
    }
    name_page_tabs(*notebook);

    auto* root = new wxBoxSizer(wxVERTICAL);
    root->Add(notebook, 1, wxEXPAND | wxALL, SECTION_GAP);
    root->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0,
              wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, SECTION_GAP);
    SetSizer(root);
    if (wxWindow* ok = FindWindow(wxID_OK)) {
        SetDefaultItem(ok);
    }

    Fit();
    SetMinSize(GetSize());
    CentreOnParent();
    // Pending calls die with the dialog, so this never reaches a destroyed page.
    CallAfter([this] { first_control(_pages.front().page)->SetFocus(); });
}

ReadingOptionsDialog::~ReadingOptionsDialog() {
    // The notebook is a child window, destroyed by the base class after this body, so the pointer
    // is still good here.
    release_page_tabs(*notebook);
}

reading::ReadingSettings ReadingOptionsDialog::get_settings() const {
    // Starting from the full copy keeps the fields no page writes. _settings itself is never
    // changed, so repeated calls give what the controls show at that moment.
    reading::ReadingSettings result = _settings;
    for (const Entry& entry : _pages) {
        entry.store(result);
    }
    return result;
}

bool ReadingOptionsDialog::Validate() {
    if (!wxDialog::Validate()) {
        return false;
    }
    for (std::size_t i = 0; i < _pages.size(); ++i) {
        if (const std::optional<std::string> problem = _pages[i].problem()) {
            _show_problem(i, *problem);
            return false;
        }
    }
    return true;
}

void ReadingOptionsDialog::_add_entry(Entry entry, const wxString& title) {
    // Adding to the notebook and to _pages together keeps a page at the same index in both, which
    // _show_problem relies on.
    entry.page->SetName(title);
    notebook->AddPage(entry.page, title);
    _pages.push_back(std::move(entry));
}

void ReadingOptionsDialog::_show_problem(std::size_t index, const std::string& text) {
    const Entry& entry = _pages[index];
    // The page has to be in front first, as a control on a hidden page cannot take the focus.
    notebook->SetSelection(index);
    show_message_box(this, to_wx(text), READING_OPTIONS_ERROR_TITLE, wxOK | wxICON_ERROR);
    // An empty std::function throws when called, hence the test; a null result also falls back to
    // the page's first control.
    wxWindow* target = entry.problem_control ? entry.problem_control() : nullptr;
    (target != nullptr ? target : first_control(entry.page))->SetFocus();
}

}  // namespace orlune::gui
