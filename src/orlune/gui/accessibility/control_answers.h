// SPDX-License-Identifier: MIT
#pragma once
// What the accessible wrapper of a control answers, worked out without the toolkit so that
// every platform builds and tests it. The wrapper (control_accessible.h) only gathers the
// control's facts at the moment of each call and translates these answers into the
// toolkit's codes. Pure functions: any thread.

#include <cstdint>
#include <string>

namespace orlune::gui {

// The child id that stands for the control itself; every other id is a child element.
inline constexpr int ACCESSIBLE_SELF = 0;

enum class AccessibleStatus { ok, not_implemented };

enum class AccessibleRole { none, dialog, push_button, combo_box, slider, text, client };

// State bits, combined with |; each is added when its own test holds.
enum AccessibleState : std::uint32_t {
    ACCESSIBLE_STATE_FOCUSABLE = 1u << 0,
    ACCESSIBLE_STATE_UNAVAILABLE = 1u << 1,
    ACCESSIBLE_STATE_FOCUSED = 1u << 2,
    ACCESSIBLE_STATE_EXPANDED = 1u << 3,
    ACCESSIBLE_STATE_COLLAPSED = 1u << 4,
    ACCESSIBLE_STATE_READONLY = 1u << 5,
};

// A control as the wrapper sees it at one moment. The is_ flags say which toolkit classes the
// control belongs to (several may hold); fields of other kinds are ignored. Texts are UTF-8.
struct ControlFacts {
    bool is_dialog = false;
    bool is_button = false;
    bool is_combo_box = false;
    bool is_slider = false;
    bool is_text_control = false;

    std::string caption;
    bool accepts_focus_from_keyboard = false;
    bool enabled = true;
    bool has_focus = false;

    bool combo_expanded = false;       // the combo's expanded flag; false when never set
    std::string combo_selection_text;  // text of the selected item; empty when none
    int slider_min = 0;
    int slider_max = 0;
    int slider_position = 0;
    bool editable = true;  // text control
    std::string text;      // the combo's own text, or the text control's content
    std::string tool_tip;  // what the control's tool tip says; empty when it has none
};

struct AccessibleText {
    AccessibleStatus status = AccessibleStatus::not_implemented;
    std::string text;
    bool operator==(const AccessibleText&) const = default;
};

struct AccessibleRoleAnswer {
    AccessibleStatus status = AccessibleStatus::not_implemented;
    AccessibleRole role = AccessibleRole::none;
    bool operator==(const AccessibleRoleAnswer&) const = default;
};

struct AccessibleStateAnswer {
    AccessibleStatus status = AccessibleStatus::not_implemented;
    std::uint32_t state = 0;
    bool operator==(const AccessibleStateAnswer&) const = default;
};

// "Range {min} to {max}" with both bounds as decimal integers.
std::string slider_range_description(int min, int max);

// The role by the first class that holds: dialog, button, combo box, slider, text control,
// otherwise client.
AccessibleRole accessible_role_for(const ControlFacts& facts);

// The answers of the wrapper's operations. For a child id other than ACCESSIBLE_SELF each is
// not_implemented with an empty text, the role none or the state 0.
AccessibleText answer_name(const ControlFacts& facts, int child_id);
AccessibleText answer_description(const ControlFacts& facts, int child_id);
AccessibleText answer_help_text(const ControlFacts& facts, int child_id);
AccessibleRoleAnswer answer_role(const ControlFacts& facts, int child_id);
AccessibleStateAnswer answer_state(const ControlFacts& facts, int child_id);
AccessibleText answer_value(const ControlFacts& facts, int child_id);

}  // namespace orlune::gui
