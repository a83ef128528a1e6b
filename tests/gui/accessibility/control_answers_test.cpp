// SPDX-License-Identifier: MIT
#include "orlune/gui/accessibility/control_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune::gui {
namespace {

constexpr AccessibleStatus OK = AccessibleStatus::ok;
constexpr AccessibleStatus NONE = AccessibleStatus::not_implemented;

// Like the other builders, this sets only the facts its kind of control needs and leaves the rest
// at the ControlFacts defaults. Focus is not set, so slider rows expect the focusable bit alone.
ControlFacts slider(int min, int max, int position) {
    ControlFacts facts;
    facts.is_slider = true;
    facts.caption = "Rate";
    facts.accepts_focus_from_keyboard = true;
    facts.slider_min = min;
    facts.slider_max = max;
    facts.slider_position = position;
    return facts;
}

// Selection and text are separate arguments because the value falls back from one to the other:
// with an empty selection and the text "typed", the answer is "typed".
ControlFacts combo(std::string selection, std::string text, bool expanded) {
    ControlFacts facts;
    facts.is_combo_box = true;
    facts.caption = "Voice";
    facts.accepts_focus_from_keyboard = true;
    facts.combo_selection_text = std::move(selection);
    facts.text = std::move(text);
    facts.combo_expanded = expanded;
    return facts;
}

// An editable of false is what the table expects to see as the read-only bit, and focused as the
// focused bit.
ControlFacts text_field(bool editable, bool focused, std::string text) {
    ControlFacts facts;
    facts.is_text_control = true;
    facts.caption = "URI";
    facts.accepts_focus_from_keyboard = true;
    facts.editable = editable;
    facts.has_focus = focused;
    facts.text = std::move(text);
    return facts;
}

// Keyboard focus follows the enabled flag, so a disabled button is expected to report unavailable
// without focusable.
ControlFacts button(bool enabled) {
    ControlFacts facts;
    facts.is_button = true;
    facts.caption = "Test voice";
    facts.accepts_focus_from_keyboard = enabled;
    facts.enabled = enabled;
    return facts;
}

// No focus fact is set, which is why the dialog row expects a state of exactly 0.
ControlFacts dialog() {
    ControlFacts facts;
    facts.is_dialog = true;
    facts.caption = "Options";
    return facts;
}

// One control's facts and the answers expected for the control itself. Name and help text have no
// field because their expectation follows one rule for every row: the name is the caption, and
// help text is not implemented.
struct Case {
    const char* what;
    ControlFacts facts;
    AccessibleText description;
    AccessibleRole role;
    std::uint32_t state;
    AccessibleText value;
};

const std::vector<Case>& cases() {
    // Built once, on the first call, and then shared by the tests that loop over it, so rows must
    // stay unmodified. As an example of a row, slider(-20, -5, -7) must give the description
    // "Range -20 to -5" and the value "-7", with both minus signs kept.
    static const std::vector<Case> table = {
        {"slider at zero with negative bounds",
         slider(-10, 10, 0),
         {OK, "Range -10 to 10"},
         AccessibleRole::slider,
         ACCESSIBLE_STATE_FOCUSABLE,
         {OK, "0"}},
        {"slider at a negative position",
         slider(-10, 10, -3),
         {OK, "Range -10 to 10"},
         AccessibleRole::slider,
         ACCESSIBLE_STATE_FOCUSABLE,
         {OK, "-3"}},
        {"slider after its range changed",
         slider(-20, -5, -7),
         {OK, "Range -20 to -5"},
         AccessibleRole::slider,
         ACCESSIBLE_STATE_FOCUSABLE,
         {OK, "-7"}},
        {"collapsed combo without selection",
         combo("", "", false),
         {NONE, ""},
         AccessibleRole::combo_box,
         ACCESSIBLE_STATE_FOCUSABLE | ACCESSIBLE_STATE_COLLAPSED,
         {OK, ""}},
        {"expanded combo with a selection",
         combo("Alto", "Alto", true),
         {NONE, ""},
         AccessibleRole::combo_box,
         ACCESSIBLE_STATE_FOCUSABLE | ACCESSIBLE_STATE_EXPANDED,
         {OK, "Alto"}},
        {"combo without selection reports its own text",
         combo("", "typed", false),
         {NONE, ""},
         AccessibleRole::combo_box,
         ACCESSIBLE_STATE_FOCUSABLE | ACCESSIBLE_STATE_COLLAPSED,
         {OK, "typed"}},
        {"focused editable text",
         text_field(true, true, "ws://host"),
         {NONE, ""},
         AccessibleRole::text,
         ACCESSIBLE_STATE_FOCUSABLE | ACCESSIBLE_STATE_FOCUSED,
         {OK, "ws://host"}},
        {"read-only text",
         text_field(false, false, "log"),
         {NONE, ""},
         AccessibleRole::text,
         ACCESSIBLE_STATE_FOCUSABLE | ACCESSIBLE_STATE_READONLY,
         {OK, "log"}},
        {"enabled button has no value",
         button(true),
         {NONE, ""},
         AccessibleRole::push_button,
         ACCESSIBLE_STATE_FOCUSABLE,
         {NONE, ""}},
        {"disabled button is unavailable",
         button(false),
         {NONE, ""},
         AccessibleRole::push_button,
         ACCESSIBLE_STATE_UNAVAILABLE,
         {NONE, ""}},
        {"the dialog itself", dialog(), {NONE, ""}, AccessibleRole::dialog, 0, {NONE, ""}},
        {"a tool tip is the description",
         [] {
             // The lambda is called on the spot, because no builder takes a tool tip. Without that
             // text the same button answers not_implemented for its description, as the enabled
             // button row shows.
             ControlFacts facts = button(true);
             facts.tool_tip = "where it goes";
             return facts;
         }(),
         {OK, "where it goes"},
         AccessibleRole::push_button,
         ACCESSIBLE_STATE_FOCUSABLE,
         {NONE, ""}},
    };
    return table;
}

TEST(ControlAnswers, EachControlIsAnsweredFromItsFactsForItself) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(answer_name(c.facts, ACCESSIBLE_SELF), (AccessibleText{OK, c.facts.caption}));
        EXPECT_EQ(answer_description(c.facts, ACCESSIBLE_SELF), c.description);
        // This holds for the row with a tool tip as well: its text is reported as the description
        // only, never a second time as help text.
        EXPECT_EQ(answer_help_text(c.facts, ACCESSIBLE_SELF), (AccessibleText{NONE, ""}));
        EXPECT_EQ(answer_role(c.facts, ACCESSIBLE_SELF), (AccessibleRoleAnswer{OK, c.role}));
        // The whole bit set is compared, so a row must list every state bit it expects; a stray
        // bit fails just as a missing one does.
        EXPECT_EQ(answer_state(c.facts, ACCESSIBLE_SELF), (AccessibleStateAnswer{OK, c.state}));
        EXPECT_EQ(answer_value(c.facts, ACCESSIBLE_SELF), c.value);
    }
}

TEST(ControlAnswers, EveryChildIdOtherThanSelfIsLeftToThePlatform) {
    for (const Case& c : cases()) {
        // Positive ids and a negative one are tried, on every row, so the refusal must not depend
        // on the kind of control or on the sign of the id.
        for (const int child : {1, 2, -1}) {
            SCOPED_TRACE(std::string(c.what) + ", child " + std::to_string(child));
            EXPECT_EQ(answer_name(c.facts, child), AccessibleText{});
            EXPECT_EQ(answer_description(c.facts, child), AccessibleText{});
            EXPECT_EQ(answer_help_text(c.facts, child), AccessibleText{});
            // A refused role or state carries a neutral payload too, the role none or the state 0,
            // so no fact of the control leaks into an answer marked not_implemented.
            EXPECT_EQ(answer_role(c.facts, child),
                      (AccessibleRoleAnswer{NONE, AccessibleRole::none}));
            EXPECT_EQ(answer_state(c.facts, child), (AccessibleStateAnswer{NONE, 0}));
            EXPECT_EQ(answer_value(c.facts, child), AccessibleText{});
        }
    }
}

TEST(ControlAnswers, RoleIsTakenFromTheFirstClassInOrder) {
    struct RoleCase {
        const char* what;
        ControlFacts facts;
        AccessibleRole role;
    };
    // Each mixed case starts from one builder and then raises a second class flag, so two classes
    // claim the same control and only their order decides. For example, dialog_and_button must
    // come out as a dialog.
    ControlFacts dialog_and_button = dialog();
    dialog_and_button.is_button = true;
    ControlFacts button_and_combo = button(true);
    button_and_combo.is_combo_box = true;
    ControlFacts combo_and_text = combo("", "", false);
    combo_and_text.is_text_control = true;
    // The numbers play no part in the role; they only satisfy the builder.
    ControlFacts slider_and_text = slider(0, 1, 0);
    slider_and_text.is_text_control = true;
    const RoleCase table[] = {
        {"dialog before button", dialog_and_button, AccessibleRole::dialog},
        {"button before combo", button_and_combo, AccessibleRole::push_button},
        {"combo before text", combo_and_text, AccessibleRole::combo_box},
        {"slider before text", slider_and_text, AccessibleRole::slider},
        {"anything else is a client", ControlFacts{}, AccessibleRole::client},
    };
    // Together the rows pin dialog before button, button before combo, and both combo and slider
    // before text. Facts with no class flag set fall through to client.
    for (const RoleCase& c : table) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(accessible_role_for(c.facts), c.role);
    }
}

}  // namespace
}  // namespace orlune::gui
