// SPDX-License-Identifier: MIT
#include "orlune/gui/accessibility/control_answers.h"

namespace orlune::gui {

namespace {

// Marks an answer as given even when its text is empty, unlike the `{}` returned elsewhere, which
// is not_implemented.
AccessibleText ok_text(std::string text) {
    return {AccessibleStatus::ok, std::move(text)};
}

}  // namespace

// Bounds of -5 and 10 give "Range -5 to 10".
std::string slider_range_description(int min, int max) {
    return "Range " + std::to_string(min) + " to " + std::to_string(max);
}

// The order of the tests settles controls with several flags: with both is_combo_box and
// is_text_control set, the result is combo_box.
AccessibleRole accessible_role_for(const ControlFacts& facts) {
    if (facts.is_dialog) {
        return AccessibleRole::dialog;
    }
    if (facts.is_button) {
        return AccessibleRole::push_button;
    }
    if (facts.is_combo_box) {
        return AccessibleRole::combo_box;
    }
    if (facts.is_slider) {
        return AccessibleRole::slider;
    }
    if (facts.is_text_control) {
        return AccessibleRole::text;
    }
    return AccessibleRole::client;
}

AccessibleText answer_name(const ControlFacts& facts, int child_id) {
    if (child_id != ACCESSIBLE_SELF) {
        return {};
    }
    // An empty caption is still an ok answer, so it is reported as an empty name.
    return ok_text(facts.caption);
}

AccessibleText answer_description(const ControlFacts& facts, int child_id) {
    if (child_id != ACCESSIBLE_SELF) {
        return {};
    }
    // Tested before the tool tip, so a slider describes its range even when it has a tip.
    if (facts.is_slider) {
        return ok_text(slider_range_description(facts.slider_min, facts.slider_max));
    }
    // What a sighted user reads on hovering is the description a screen
    // reader gives.
    if (!facts.tool_tip.empty()) {
        return ok_text(facts.tool_tip);
    }
    // Without a tip the answer is not_implemented, not an empty description.
    return {};
}

AccessibleText answer_help_text(const ControlFacts& /*facts*/, int /*child_id*/) {
    // The platform's own help text stands for every control.
    return {};
}

AccessibleRoleAnswer answer_role(const ControlFacts& facts, int child_id) {
    if (child_id != ACCESSIBLE_SELF) {
        return {};
    }
    return {AccessibleStatus::ok, accessible_role_for(facts)};
}

AccessibleStateAnswer answer_state(const ControlFacts& facts, int child_id) {
    if (child_id != ACCESSIBLE_SELF) {
        return {};
    }
    std::uint32_t state = 0;
    if (facts.accepts_focus_from_keyboard) {
        state |= ACCESSIBLE_STATE_FOCUSABLE;
    }
    if (!facts.enabled) {
        state |= ACCESSIBLE_STATE_UNAVAILABLE;
    }
    if (facts.has_focus) {
        state |= ACCESSIBLE_STATE_FOCUSED;
    }
    // A combo box gets exactly one of these two bits and other controls get neither. An enabled,
    // focused, collapsed combo that takes keyboard focus ends with 1 | 4 | 16 = 21.
    if (facts.is_combo_box) {
        state |= facts.combo_expanded ? ACCESSIBLE_STATE_EXPANDED : ACCESSIBLE_STATE_COLLAPSED;
    }
    // `editable` means something for text controls only, so the class is tested with it.
    if (facts.is_text_control && !facts.editable) {
        state |= ACCESSIBLE_STATE_READONLY;
    }
    return {AccessibleStatus::ok, state};
}

AccessibleText answer_value(const ControlFacts& facts, int child_id) {
    if (child_id != ACCESSIBLE_SELF) {
        return {};
    }
    // The selected item comes first and the combo's own text second: no selection with "abc" typed
    // gives "abc". With both empty the answer is ok with an empty text.
    if (facts.is_combo_box) {
        return ok_text(facts.combo_selection_text.empty() ? facts.text
                                                          : facts.combo_selection_text);
    }
    if (facts.is_slider) {
        return ok_text(std::to_string(facts.slider_position));
    }
    if (facts.is_button) {
        return {};
    }
    if (facts.is_text_control) {
        return ok_text(facts.text);
    }
    // Dialogs and plain windows have no value to give.
    return {};
}

}  // namespace orlune::gui
