// SPDX-License-Identifier: MIT
// Reads the options dialog through the accessibility bus, as a screen reader does. Runs inside
// its own X display and D-Bus session (run_gui.sh); the bus starts the AT-SPI registry on
// demand.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "support/atspi_client.h"

namespace {

using orlune::test_support::find;
using orlune::test_support::Node;

// The dialog probe, started with the accessibility bridge on and ended when this goes.
struct RunningProbe : orlune::test_support::RunningProgram {
    RunningProbe() : RunningProgram(DIALOG_PROBE_PATH) {}
};

// The tree once `focus` has the focus; empty when the probe gave up (it says why on stderr).
std::vector<Node> read_tree(const std::string& application, const std::string& focus) {
    return orlune::test_support::read_tree(ATSPI_PROBE_PATH, application, focus);
}

TEST(OptionsDialogAtspi, EveryControlIsHeardByNameAndRoleWithTheFocusOnTheEngineCombo) {
    RunningProbe probe;
    ASSERT_TRUE(probe.started());
    const std::vector<Node> nodes = read_tree("options_dialog_probe", "Speech engine");
    ASSERT_FALSE(nodes.empty()) << "the engine combo never had the focus";

    const Node* dialog = find(nodes, "dialog", "Options");
    ASSERT_NE(dialog, nullptr) << "the dialog is not reported as a dialog";
    EXPECT_TRUE(dialog->has("showing"));
    EXPECT_EQ(find(nodes, "frame", "Options"), nullptr);

    struct Expected {
        std::string role;
        std::string name;
        bool showing;
        std::string relation;  // a label relation the control must carry, if any
        std::string description = "";
    };
    const Expected expected[] = {
        {"combo box", "Speech engine", true, "labelled-by=Speech engine"},
        {"combo box", "Voice", true, "labelled-by=Voice"},
        // The sliders draw their values; the description is still their range. Rate's range is
        // the one the speech library declares, set after the slider was named.
        {"slider", "Rate", true, "labelled-by=Rate", "Range -5 to 50"},
        {"slider", "Pitch", true, "labelled-by=Pitch", "Range -10 to 10"},
        {"slider", "Volume", true, "labelled-by=Volume", "Range 0 to 100"},
        {"push button", "Test voice", true, ""},
        {"combo box", "Audio output device", true, "labelled-by=Audio output device"},
        {"push button", "OK", true, ""},
        {"push button", "Cancel", true, ""},
        // The hint is a description, never the field's text.
        // Filled here: the example is its description only while it is empty.
        {"text", "ZAVRO aggregor URI", false, "", ""},
        {"password text", "ZAVRO password", false, ""},
    };
    for (const Expected& want : expected) {
        SCOPED_TRACE(want.role + " '" + want.name + "'");
        const Node* node = find(nodes, want.role, want.name);
        if (!want.showing && node == nullptr) {
            continue;  // a hidden control may be left out of the tree altogether
        }
        ASSERT_NE(node, nullptr) << "not on the accessibility bus";
        EXPECT_EQ(node->has("showing"), want.showing);
        if (!want.relation.empty()) {
            EXPECT_EQ(node->relations.count(want.relation), 1u) << "missing " << want.relation;
        }
        EXPECT_EQ(node->description, want.description);
    }

    std::vector<std::string> focused;
    for (const Node& node : nodes) {
        if (node.has("focused")) {
            focused.push_back(node.name);
        }
    }
    EXPECT_EQ(focused, std::vector<std::string>{"Speech engine"});
    // The password never reaches the bus as a name or description.
    for (const Node& node : nodes) {
        EXPECT_EQ(node.name.find("secret"), std::string::npos) << node.role;
        EXPECT_EQ(node.description.find("secret"), std::string::npos) << node.role;
    }
}

}  // namespace
