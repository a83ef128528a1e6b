#include "orlune/gui/reading_dialog/page_controls.h"

#include <wx/stattext.h>

#include <algorithm>

#include "orlune/common/text.h"
#include "orlune/gui/accessibility/accessible_names.h"
#include "orlune/gui/accessibility/control_accessible.h"
#include "orlune/gui/accessibility/read_only_choice.h"
#include "orlune/gui/layout.h"
#include "orlune/gui/text/wx_text.h"

namespace orlune::gui {

namespace {

constexpr int LINES_FIELD_HEIGHT = 90;

void add_captioned_row(wxWindow* parent, wxSizer* sizer, const wxString& caption,
                       wxWindow* control) {
    auto* label = new wxStaticText(parent, wxID_ANY, caption);
    relate_label(*label, *control);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, SECTION_GAP);
    row->Add(control, 1, wxEXPAND);
    sizer->Add(row, 0, wxEXPAND | wxALL, SECTION_PADDING);
}

// The expanded flag of a list follows its drop-down, for the accessible
// wrapper where the toolkit has one.
void follow_drop_down(wxChoice* choice) {
    auto set_expanded = [choice](bool expanded) {
        return [choice, expanded](wxCommandEvent& event) {
            set_combo_expanded(*choice, expanded);
            event.Skip();
        };
    };
    choice->Bind(wxEVT_COMBOBOX_DROPDOWN, set_expanded(true));
    choice->Bind(wxEVT_COMBOBOX_CLOSEUP, set_expanded(false));
}

}  // namespace

wxStaticBoxSizer* make_group(wxWindow* parent, const wxString& title) {
    // The title is a label of its own, related to the box: a screen reader
    // then names the group by it instead of guessing a name from the text
    // above the box.
    auto* title_label = new wxStaticText(parent, wxID_ANY, title);
    auto* box = new wxStaticBox(parent, wxID_ANY, title_label);
    set_control_name(*box, title);
    relate_label(*title_label, *box);
    return new wxStaticBoxSizer(box, wxVERTICAL);
}

wxCheckBox* add_check_box(wxWindow* parent, wxSizer* sizer, const wxString& label, bool checked) {
    auto* box = new wxCheckBox(parent, wxID_ANY, label);
    set_control_name(*box, label);
    box->SetValue(checked);
    sizer->Add(box, 0, wxALL, SECTION_PADDING);
    return box;
}

wxChoice* add_choice(wxWindow* parent, wxSizer* sizer, const wxString& caption,
                     const wxArrayString& items, int selection) {
    wxChoice* choice = make_read_only_choice(parent, items);
    _set_control_caption(*choice, caption);
    choice->SetSelection(selection);
    follow_drop_down(choice);
    add_captioned_row(parent, sizer, caption, choice);
    return choice;
}

wxSpinCtrl* add_number(wxWindow* parent, wxSizer* sizer, const wxString& caption, int min, int max,
                       int value) {
    auto* number = new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxSP_ARROW_KEYS, min, max, std::clamp(value, min, max));
    set_control_name(*number, caption);
    add_captioned_row(parent, sizer, caption, number);
    return number;
}

wxTextCtrl* add_lines_field(wxWindow* parent, wxSizer* sizer, const wxString& caption,
                            const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    auto* label = new wxStaticText(parent, wxID_ANY, caption);
    auto* field = new wxTextCtrl(parent, wxID_ANY, to_wx(text), wxDefaultPosition,
                                 wxSize(DIALOG_CONTROL_WIDTH, LINES_FIELD_HEIGHT), wxTE_MULTILINE);
    set_control_name(*field, caption);
    relate_label(*label, *field);
    sizer->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, SECTION_PADDING);
    sizer->Add(field, 1, wxEXPAND | wxALL, SECTION_PADDING);
    return field;
}

std::vector<std::string> lines_of(const wxTextCtrl& field) {
    std::vector<std::string> lines;
    const std::string text = from_wx(field.GetValue());
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = common::trim(text.substr(begin, end - begin));
        if (!line.empty()) {
            lines.push_back(std::move(line));
        }
        begin = end + 1;
    }
    return lines;
}

}  // namespace orlune::gui
