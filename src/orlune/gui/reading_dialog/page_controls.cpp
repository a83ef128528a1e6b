// SPDX-License-Identifier: MIT
#include "orlune/gui/reading_dialog/page_controls.h"

#include <wx/panel.h>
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

// The caption goes before its control: wxGTK makes a static text the mnemonic
// label of the widget made right after it, and GTK reports that widget as
// labelled by it; made after its control, a caption would name the next one.
wxStaticText* make_caption(wxWindow* parent, const wxString& caption) {
    return new wxStaticText(parent, wxID_ANY, caption);
}

void add_captioned_row(wxSizer* sizer, wxStaticText* label, wxWindow* control) {
    relate_label(*label, *control);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, SECTION_GAP);
    row->Add(control, 1, wxEXPAND);
    sizer->Add(row, 0, wxEXPAND | wxALL, SECTION_PADDING);
}

// The expanded flag of a list follows its drop-down, for the accessible
// wrapper where the toolkit has one.
void follow_drop_down(wxChoice* choice) {
    // Makes the two handlers. The inner lambda copies the pointer and the flag, because
    // set_expanded and its parameter are gone by the time an event arrives.
    auto set_expanded = [choice](bool expanded) {
        return [choice, expanded](wxCommandEvent& event) {
            set_combo_expanded(*choice, expanded);
            // Lets the event travel on to other handlers; without it this one would use it up.
            event.Skip();
        };
    };
    choice->Bind(wxEVT_COMBOBOX_DROPDOWN, set_expanded(true));
    choice->Bind(wxEVT_COMBOBOX_CLOSEUP, set_expanded(false));
}

}  // namespace

wxStaticBoxSizer* add_group(wxWindow* parent, wxSizer* sizer, const wxString& title) {
    // Alone on a panel of its own: wxGTK would make the box's title the
    // mnemonic label of the next focusable sibling, the next group.
    auto* holder = new wxPanel(parent);
    auto* group = new wxStaticBoxSizer(wxVERTICAL, holder, title);
    set_control_name(*group->GetStaticBox(), title);
    auto* holder_sizer = new wxBoxSizer(wxVERTICAL);
    holder_sizer->Add(group, 1, wxEXPAND);
    holder->SetSizer(holder_sizer);
    sizer->Add(holder, 0, wxEXPAND | wxALL, SECTION_PADDING);
    return group;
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
    wxStaticText* label = make_caption(parent, caption);
    wxChoice* choice = make_read_only_choice(parent, items);
    _set_control_caption(*choice, caption);
    choice->SetSelection(selection);
    follow_drop_down(choice);
    add_captioned_row(sizer, label, choice);
    return choice;
}

wxChoice* add_number_list(wxWindow* parent, wxSizer* sizer, const wxString& caption,
                          std::vector<int> offered, int value, const char* zero_label) {
    // Keeps a stored value that is not on offer from being shown, and later saved, as a different
    // one. With 5, 10, 15 offered and a value of 12, upper_bound points at 15 and 12 goes in
    // before it, at index 2. This relies on the rising order of `offered`, which is the function's
    // own copy, so the caller's list stays as it was.
    if (std::find(offered.begin(), offered.end(), value) == offered.end()) {
        offered.insert(std::upper_bound(offered.begin(), offered.end(), value), value);
    }
    wxArrayString items;
    int selection = 0;
    for (std::size_t i = 0; i < offered.size(); ++i) {
        const int number = offered[i];
        items.Add(number == 0 && zero_label != nullptr ? wxString(zero_label)
                                                       : wxString::Format("%d", number));
        if (number == value) {
            selection = static_cast<int>(i);
        }
    }
    return add_choice(parent, sizer, caption, items, selection);
}

// Works from the text shown, so a zero label such as "No limit" fails the conversion and counts as
// 0. A zero label must therefore not itself read as a number. The result of ToInt decides, since a
// failed conversion may still have written to `number`.
int number_of(const wxChoice& list) {
    int number = 0;
    return list.GetStringSelection().ToInt(&number) ? number : 0;
}

wxTextCtrl* add_lines_field(wxWindow* parent, wxSizer* sizer, const wxString& caption,
                            const std::vector<std::string>& lines) {
    // The last entry gets a newline too, so a filled field ends in an empty line, ready for
    // another entry; lines_of() leaves it out again.
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    wxStaticText* label = make_caption(parent, caption);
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
    // The comparison includes the size so that the piece after the last newline is read as well.
    // For "a\nb", of size 3, begin takes the values 0, 2 and 4, and 4 ends the loop. An empty text
    // gets one pass, which adds nothing.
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
