// SPDX-License-Identifier: MIT
#include "orlune/gui/reading_dialog/global_keys_page.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstddef>
#include <map>

#include "orlune/common/errors.h"
#include "orlune/common/text.h"
#include "orlune/gui/accessibility/accessible_names.h"
#include "orlune/gui/layout.h"
#include "orlune/gui/text/wx_text.h"
#include "orlune/reading/global_key_listener.h"
#include "orlune/reading/key_chord.h"

namespace orlune::gui {

namespace {

using reading::ALL_READING_COMMANDS;

constexpr int KEY_FIELD_WIDTH = 240;

}  // namespace

std::string window_keys_text() {
    std::string text;
    for (const reading::ReadingCommandInfo& info : reading::READING_COMMANDS) {
        if (info.window_key != 0) {
            text += text.empty() ? "In the main window: " : ", ";
            text += info.window_key_spoken;
        }
    }
    return text + ".";
}

GlobalKeysPage::GlobalKeysPage(wxWindow* parent, const reading::ReadingSettings& settings)
    : wxPanel(parent, wxID_ANY) {
    SetName("Global keys");
    const reading::GlobalKeys& keys = settings.global_keys;
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    // Shown above the switch and said after it, as its description (a tooltip
    // on GTK): as the switch's label it would be heard in place of its name.
    wxStaticText* introduction = make_unrelated_text(this, GLOBAL_KEYS_INTRODUCTION);
    introduction->Wrap(DIALOG_CONTROL_WIDTH + KEY_FIELD_WIDTH / 2);
    sizer->Add(introduction, 0, wxEXPAND | wxALL, SECTION_PADDING);

    use_global_keys = new wxCheckBox(this, wxID_ANY, "Use global keys");
    set_control_name(*use_global_keys, "Use global keys");
    use_global_keys->SetToolTip(GLOBAL_KEYS_DESCRIPTION);
    use_global_keys->SetValue(keys.enabled);
    sizer->Add(use_global_keys, 0, wxALL, SECTION_PADDING);

    auto* grid = new wxFlexGridSizer(2, SECTION_PADDING, SECTION_GAP);
    grid->AddGrowableCol(1);
    for (std::size_t i = 0; i < ALL_READING_COMMANDS.size(); ++i) {
        const wxString caption = to_wx(reading::reading_command_label(ALL_READING_COMMANDS[i]));
        auto* label = new wxStaticText(this, wxID_ANY, caption);
        auto* field = new wxTextCtrl(this, wxID_ANY, to_wx(keys.chords[i]));
        field->SetMinSize(wxSize(KEY_FIELD_WIDTH, -1));
        set_control_name(*field, caption);
        relate_label(*label, *field);
        // Its own default key as its example: one example for every field
        // would be another command's key.
        set_example_hint(
            *field,
            to_wx(reading::reading_command_info(ALL_READING_COMMANDS[i]).default_global_key));
        grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(field, 1, wxEXPAND);
        key_fields[i] = field;
    }
    sizer->Add(grid, 0, wxEXPAND | wxALL, SECTION_PADDING);
    window_keys = make_unrelated_text(this, to_wx(window_keys_text()));
    window_keys->Wrap(DIALOG_CONTROL_WIDTH + KEY_FIELD_WIDTH / 2);
    sizer->Add(window_keys, 0, wxEXPAND | wxALL, SECTION_PADDING);
    SetSizer(sizer);

    use_global_keys->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { _show_enabled_state(); });
    _show_enabled_state();
}

void GlobalKeysPage::store(reading::ReadingSettings& settings) const {
    reading::GlobalKeys& keys = settings.global_keys;
    keys.enabled = use_global_keys->GetValue();
    for (std::size_t i = 0; i < ALL_READING_COMMANDS.size(); ++i) {
        std::string text = common::trim(from_wx(key_fields[i]->GetValue()));
        if (!text.empty()) {
            try {
                // The assignment happens only after both calls have returned, so a throw from the
                // parser leaves the trimmed text in place for the line after the block.
                text = reading::format_key_chord(reading::parse_key_chord(text));
            } catch (const common::InvalidInputError&) {
                // Kept as typed: problem() names it while the keys are on,
                // and an unreadable key is left unbound.
            }
        }
        keys.chords[i] = std::move(text);
    }
}

std::optional<std::string> GlobalKeysPage::problem() const {
    if (!use_global_keys->GetValue()) {
        return std::nullopt;
    }
    // Maps a chord to the index of the first command that has it. Parsed chords are compared, not
    // texts, so "ctrl+alt+p" in one field and "Ctrl+Alt+P" in a later one count as the same key.
    std::map<reading::KeyChord, std::size_t> first_with;
    for (std::size_t i = 0; i < ALL_READING_COMMANDS.size(); ++i) {
        const std::string text = common::trim(from_wx(key_fields[i]->GetValue()));
        // Skipped before the lookup, so that several commands can be without a key and not clash
        // with each other.
        if (text.empty()) {
            continue;
        }
        const std::string label(reading::reading_command_label(ALL_READING_COMMANDS[i]));
        reading::KeyChord chord;
        try {
            chord = reading::parse_key_chord(text);
        } catch (const common::InvalidInputError& error) {
            return "The key for " + label + " is not valid: " + error.what();
        }
        // try_emplace leaves an existing entry alone and returns it, so on a clash earlier->second
        // is still the index of the first command and the message can name both.
        const auto [earlier, first] = first_with.try_emplace(chord, i);
        if (!first) {
            return "The key for " + label + " is also the key for " +
                   std::string(
                       reading::reading_command_label(ALL_READING_COMMANDS[earlier->second])) +
                   ": " + reading::format_key_chord(chord) +
                   ". Give each command a key of its own.";
        }
    }
    return std::nullopt;
}

// Switched off, the fields are greyed and left out of the tab order: their
// keys do nothing then. Their texts stay for when the keys are switched on.
void GlobalKeysPage::_show_enabled_state() {
    for (wxTextCtrl* field : key_fields) {
        field->Enable(use_global_keys->GetValue());
    }
}

}  // namespace orlune::gui
