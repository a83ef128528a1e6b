// SPDX-License-Identifier: MIT
#include "orlune/gui/accessibility/control_accessible.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <unordered_map>

#include "orlune/gui/accessibility/accessible_names.h"

namespace orlune::gui {

namespace {

// The expanded flags, keyed by combo box. An entry is removed when its combo is destroyed, so
// a later control at the same address starts collapsed.
std::unordered_map<const wxWindow*, bool>& expanded_flags() {
    // Built on the first call and shared by set_combo_expanded, combo_expanded and the destroy
    // handler. No lock guards it, so it relies on every caller being on the UI thread.
    static std::unordered_map<const wxWindow*, bool> flags;
    return flags;
}

std::string utf8(const wxString& text) {
    return text.utf8_string();
}

}  // namespace

void set_combo_expanded(wxChoice& combo, bool expanded) {
    auto& flags = expanded_flags();
    // try_emplace leaves an entry that already exists untouched, so the assignment below is what
    // updates it: with false stored and true passed in, the entry stays false here and becomes
    // true on the next line.
    const auto [entry, inserted] = flags.try_emplace(&combo, expanded);
    entry->second = expanded;
    // Only the call that creates the entry binds the handler, so a combo carries one however often
    // its flag changes.
    if (inserted) {
        const wxWindow* key = &combo;
        // The pointer is captured as a map key and is compared and erased, never dereferenced.
        combo.Bind(wxEVT_DESTROY, [key](wxWindowDestroyEvent& event) {
            // Destroy events travel up from child windows, so one raised by a child of the combo
            // can arrive here too. Only the combo's own may drop the flag.
            if (event.GetEventObject() == key) {
                expanded_flags().erase(key);
            }
            // Lets the other handlers of the destruction run as well.
            event.Skip();
        });
    }
}

bool combo_expanded(const wxChoice& combo) {
    const auto& flags = expanded_flags();
    // A lookup that adds nothing. If asking created an entry, the first set_combo_expanded would
    // find it there, skip binding the destroy handler and leave the entry behind after the combo
    // is gone.
    const auto entry = flags.find(&combo);
    return entry != flags.end() && entry->second;
}

// Takes a snapshot, holding copies of the texts, that the answer functions can read without
// touching the toolkit. The class tests are separate, not exclusive; accessible_role_for decides
// which one wins.
ControlFacts describe_control(const wxWindow& control, const wxString& caption) {
    auto& window = const_cast<wxWindow&>(control);  // the toolkit's casts and getters are not const
    ControlFacts facts;
    facts.is_dialog = dynamic_cast<wxDialog*>(&window) != nullptr;
    facts.is_button = dynamic_cast<wxButton*>(&window) != nullptr;
    facts.caption = utf8(caption);
    facts.accepts_focus_from_keyboard = window.AcceptsFocusFromKeyboard();
    facts.enabled = window.IsEnabled();
    facts.has_focus = window.HasFocus();
    facts.tool_tip = utf8(window.GetToolTipText());
    // C++ casts: wx's class information does not make a wxComboBox a wxChoice.
    if (auto* choice = dynamic_cast<wxChoice*>(&window)) {
        facts.is_combo_box = true;
        facts.combo_expanded = combo_expanded(*choice);
        facts.combo_selection_text = utf8(choice->GetStringSelection());
        // A read-only list has no text of its own beyond its selection.
        auto* combo = dynamic_cast<wxComboBox*>(&window);
        // An editable combo box can hold typed text that matches no item; answer_value falls back
        // to this text when the selection is empty.
        facts.text = utf8(combo != nullptr ? combo->GetValue() : choice->GetStringSelection());
    }
    if (auto* slider = dynamic_cast<wxSlider*>(&window)) {
        facts.is_slider = true;
        facts.slider_min = slider->GetMin();
        facts.slider_max = slider->GetMax();
        facts.slider_position = slider->GetValue();
    }
    if (auto* text = dynamic_cast<wxTextCtrl*>(&window)) {
        facts.is_text_control = true;
        facts.editable = text->IsEditable();
        facts.text = utf8(text->GetValue());
    }
    return facts;
}

AccessibleRole _accessible_role_for_control(const wxWindow& control) {
    // The role depends on the class flags alone, so an empty caption does no harm.
    return accessible_role_for(describe_control(control, wxString()));
}

void _set_accessible_label(wxWindow& control, const wxString& caption) {
    // Labelling a combo again also resets its flag: done while the list is open, it reports
    // collapsed until the flag is next set.
    if (auto* combo = dynamic_cast<wxChoice*>(&control)) {
        set_combo_expanded(*combo, false);
    }
#if wxUSE_ACCESSIBILITY
    // The control takes ownership and deletes the wrapper it had before, so a second call replaces
    // the caption instead of adding a wrapper.
    control.SetAccessible(new internal::ControlAccessible(&control, caption));
#else
    // No accessibility objects in this toolkit: the platform's own layer reports the caption.
    internal::expose_accessible_name(control, caption);
#endif
}

void _set_control_caption(wxWindow& control, const wxString& caption) {
    control.SetName(caption);
    _set_accessible_label(control, caption);
}

#if wxUSE_ACCESSIBILITY
namespace internal {

namespace {

// Child ids go from the toolkit to the answer functions unconverted, which is right only while
// both sides use the same number for the control itself.
static_assert(wxACC_SELF == ACCESSIBLE_SELF);

wxAccStatus to_wx(AccessibleStatus status) {
    // Not implemented leaves the question to the system's standard answer for the control.
    return status == AccessibleStatus::ok ? wxACC_OK : wxACC_NOT_IMPLEMENTED;
}

wxAccRole to_wx(AccessibleRole role) {
    // There is no default case, so a compiler that checks enum switches can point out a role added
    // without a mapping.
    switch (role) {
        case AccessibleRole::dialog:
            return wxROLE_SYSTEM_DIALOG;
        case AccessibleRole::push_button:
            return wxROLE_SYSTEM_PUSHBUTTON;
        case AccessibleRole::combo_box:
            return wxROLE_SYSTEM_COMBOBOX;
        case AccessibleRole::slider:
            return wxROLE_SYSTEM_SLIDER;
        case AccessibleRole::text:
            return wxROLE_SYSTEM_TEXT;
        case AccessibleRole::client:
            return wxROLE_SYSTEM_CLIENT;
        case AccessibleRole::none:
            break;
    }
    return wxROLE_NONE;
}

// The two sets of bits are numbered independently, so each is translated by its row: FOCUSABLE
// with COLLAPSED, 1 | 16 = 17, becomes the toolkit's focusable and collapsed bits. A bit without a
// row is dropped, so a new AccessibleState needs one here.
long to_wx_state(std::uint32_t state) {
    struct Bit {
        std::uint32_t ours;
        long theirs;
    };
    static constexpr Bit bits[] = {
        {ACCESSIBLE_STATE_FOCUSABLE, wxACC_STATE_SYSTEM_FOCUSABLE},
        {ACCESSIBLE_STATE_UNAVAILABLE, wxACC_STATE_SYSTEM_UNAVAILABLE},
        {ACCESSIBLE_STATE_FOCUSED, wxACC_STATE_SYSTEM_FOCUSED},
        {ACCESSIBLE_STATE_EXPANDED, wxACC_STATE_SYSTEM_EXPANDED},
        {ACCESSIBLE_STATE_COLLAPSED, wxACC_STATE_SYSTEM_COLLAPSED},
        {ACCESSIBLE_STATE_READONLY, wxACC_STATE_SYSTEM_READONLY},
    };
    long result = 0;
    for (const Bit& bit : bits) {
        if ((state & bit.ours) != 0) {
            result |= bit.theirs;
        }
    }
    return result;
}

// The text is written whatever the status, so an unanswered question leaves an empty string in
// `out`. A null `out` still gets the status.
wxAccStatus give_text(const AccessibleText& answer, wxString* out) {
    if (out != nullptr) {
        *out = wxString::FromUTF8(answer.text);
    }
    return to_wx(answer.status);
}

}  // namespace

ControlAccessible::ControlAccessible(wxWindow* control, const wxString& caption)
    : wxAccessible(control), _control(control), _caption(caption) {}

// Gathered anew for each question, so state and value follow the control, while the caption stays
// the one given at construction.
ControlFacts ControlAccessible::facts() const {
    return describe_control(*_control, _caption);
}

wxAccStatus ControlAccessible::GetName(int childId, wxString* name) {
    return give_text(answer_name(facts(), childId), name);
}

wxAccStatus ControlAccessible::GetDescription(int childId, wxString* description) {
    return give_text(answer_description(facts(), childId), description);
}

wxAccStatus ControlAccessible::GetHelpText(int childId, wxString* helpText) {
    return give_text(answer_help_text(facts(), childId), helpText);
}

wxAccStatus ControlAccessible::GetRole(int childId, wxAccRole* role) {
    const AccessibleRoleAnswer answer = answer_role(facts(), childId);
    if (role != nullptr) {
        *role = to_wx(answer.role);
    }
    return to_wx(answer.status);
}

wxAccStatus ControlAccessible::GetState(int childId, long* state) {
    const AccessibleStateAnswer answer = answer_state(facts(), childId);
    if (state != nullptr) {
        *state = to_wx_state(answer.state);
    }
    return to_wx(answer.status);
}

wxAccStatus ControlAccessible::GetValue(int childId, wxString* strValue) {
    return give_text(answer_value(facts(), childId), strValue);
}

}  // namespace internal
#endif

}  // namespace orlune::gui
