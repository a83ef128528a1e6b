// SPDX-License-Identifier: MIT
// Reads windows through the accessibility bus, as a screen reader does: a small window named
// through the accessibility helpers and, where it is built, the program's main window. Runs
// inside its own X display and D-Bus session (run_gui.sh); the bus starts the AT-SPI registry
// on demand.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/atspi_client.h"

namespace {

using orlune::test_support::find;
using orlune::test_support::Node;
using orlune::test_support::RunningProgram;

std::vector<Node> read_tree(const std::string& application, const std::string& focus,
                            const std::string& options = "") {
    return orlune::test_support::read_tree(ATSPI_PROBE_PATH, application, focus, options);
}

// The names of the objects of `role` below the first object of `parent_role` and `parent_name`.
std::vector<std::string> names_below(const std::vector<Node>& nodes, const std::string& parent_role,
                                     const std::string& parent_name, const std::string& role) {
    std::vector<std::string> names;
    const Node* parent = find(nodes, parent_role, parent_name);
    if (parent == nullptr) {
        return names;
    }
    for (const Node* node = parent + 1; node != nodes.data() + nodes.size(); ++node) {
        if (node->depth <= parent->depth) {
            break;
        }
        if (node->role == role) {
            names.push_back(node->name);
        }
    }
    return names;
}

std::vector<std::string> focused(const std::vector<Node>& nodes) {
    std::vector<std::string> names;
    for (const Node& node : nodes) {
        if (node.has("focused")) {
            names.push_back(node.role + " " + node.name);
        }
    }
    return names;
}

// What a screen reader must find: an object of this role and name, with these states present
// and absent, this description and these relations.
struct Expected {
    std::string role;
    std::string name;
    std::set<std::string> states;
    std::set<std::string> absent_states;
    std::string description;
    std::set<std::string> relations;
};

void expect_tree(const std::vector<Node>& nodes, const std::vector<Expected>& expected) {
    for (const Expected& want : expected) {
        SCOPED_TRACE(want.role + " '" + want.name + "'");
        const Node* node = find(nodes, want.role, want.name);
        ASSERT_NE(node, nullptr) << "not on the accessibility bus";
        for (const std::string& state : want.states) {
            EXPECT_TRUE(node->has(state)) << "missing state " << state;
        }
        for (const std::string& state : want.absent_states) {
            EXPECT_FALSE(node->has(state)) << "unexpected state " << state;
        }
        EXPECT_EQ(node->description, want.description);
        for (const std::string& relation : want.relations) {
            EXPECT_TRUE(node->relations.count(relation) != 0) << "missing " << relation;
        }
    }
}

TEST(AtspiTree, HelperNamedWindowIsReadWithNamesRolesLabelsAndFocus) {
    RunningProgram program(PROBE_FRAME_PATH);
    ASSERT_TRUE(program.started());
    const std::vector<Node> nodes = read_tree("accessibility_probe_frame", "Stream link");
    ASSERT_FALSE(nodes.empty()) << "the probe found no focused \"Stream link\"";

    expect_tree(
        nodes,
        {
            {"text",
             "Stream link",
             {"focused", "editable", "enabled"},
             {},
             "",
             {"labelled-by=Stream link"}},
            {"label", "Stream link", {}, {}, "", {"label-for=Stream link"}},
            {"text",
             "Log",
             {"focusable", "multi-line"},
             {"editable", "focused"},
             "",
             {"labelled-by=Log"}},
            {"combo box", "Voice", {"enabled"}, {"focused"}, "", {"labelled-by=Voice"}},
            // Rate draws its value and had its range changed after it was named.
            {"slider", "Rate", {"focusable"}, {}, "Range -5 to 50", {"labelled-by=Rate"}},
            {"slider", "Volume", {"focusable"}, {}, "Range 0 to 100", {"labelled-by=Volume"}},
            {"push button", "Go now", {"enabled", "focusable"}, {}, "", {}},
            {"push button", "Later", {}, {"enabled", "sensitive"}, "", {}},
            {"slider", "Pitch", {}, {}, "Range 0 to 5", {}},
            // A disabled read-only chooser says so.
            {"combo box", "Idle chooser", {"showing"}, {"enabled", "sensitive"}, "", {}},
            // Filled and enabled after it was shown.
            {"combo box", "Filled chooser", {"enabled", "sensitive"}, {}, "", {}},
        });
    EXPECT_EQ(focused(nodes), std::vector<std::string>{"text Stream link"});
    EXPECT_EQ(find(nodes, "push button", "Go"), nullptr) << "the label hid the name";
    // Each read-only list is one object that takes the focus, with no entry inside.
    for (const char* chooser : {"Voice", "Idle chooser", "Filled chooser"}) {
        EXPECT_EQ(find(nodes, "text", chooser), nullptr) << chooser;
    }
    EXPECT_EQ(names_below(nodes, "combo box", "Idle chooser", "menu item"),
              std::vector<std::string>{});
    EXPECT_EQ(names_below(nodes, "combo box", "Filled chooser", "menu item"),
              (std::vector<std::string>{"Alto", "Bass"}));
}

TEST(AtspiTree, SliderDescriptionFollowsARangeChangedWhileTheClientWatches) {
    RunningProgram program(PROBE_FRAME_PATH);
    ASSERT_TRUE(program.started());
    // Moving Pitch to 4 over the bus makes the window set Rate's range to -40 to 40.
    const std::vector<Node> nodes =
        read_tree("accessibility_probe_frame", "Stream link",
                  "--set-value 'Pitch=4' --await-description 'Rate=Range -40 to 40'");
    ASSERT_FALSE(nodes.empty()) << "Rate's description did not follow its new range";
    const Node* rate = find(nodes, "slider", "Rate");
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->description, "Range -40 to 40");
}

#ifdef ORLUNE_BINARY_PATH

// A home of its own for the program, so that it reads no settings of the machine's user.
class TemporaryHome {
public:
    TemporaryHome() {
        char pattern[] = "/tmp/orlune-atspi-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            _path = pattern;
        }
    }
    ~TemporaryHome() {
        if (!_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(_path, ignored);
        }
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::string& path() const { return _path; }

private:
    std::string _path;
};

TEST(AtspiTree, MainWindowShowsEveryControlByItsSpokenNameWithTheFocusInTheLinkField) {
    TemporaryHome home;
    ASSERT_FALSE(home.path().empty());
    RunningProgram program(ORLUNE_BINARY_PATH,
                           {"HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.path() + "/config",
                            "XDG_RUNTIME_DIR=" + home.path()});
    ASSERT_TRUE(program.started());
    const std::string link = "YouTube livestream link";
    const std::vector<Node> nodes = read_tree("Orlune", link);
    ASSERT_FALSE(nodes.empty()) << "the probe found no focused link field";

    // The idle state: link field, Start and Options enabled; Stop, the voice chooser and
    // Clear Log (the log is empty) disabled.
    expect_tree(nodes,
                {
                    {"label", link, {}, {}, "", {"label-for=" + link}},
                    // The hint is the field's description, not its text.
                    {"text",
                     link,
                     {"focused", "editable", "enabled"},
                     {},
                     "Example: youtube.com/watch?v=...",
                     {"labelled-by=" + link}},
                    {"push button", "Start", {"enabled", "focusable"}, {}, "", {}},
                    {"push button", "Stop", {}, {"enabled"}, "", {}},
                    {"push button", "Options", {"enabled", "focusable"}, {}, "", {}},
                    {"combo box", "ZAVRO voice", {}, {"enabled"}, "", {"labelled-by=ZAVRO voice"}},
                    {"text",
                     "Activity Log",
                     {"focusable", "multi-line"},
                     {"editable", "focused"},
                     "",
                     {"labelled-by=Activity Log"}},
                    {"push button", "Clear log", {}, {"enabled"}, "", {}},
                });
    EXPECT_EQ(focused(nodes), std::vector<std::string>{"text " + link});
    EXPECT_EQ(find(nodes, "push button", "Clear Log"), nullptr) << "the label hid the name";
}

// Options, pressed as a screen reader's user presses it: the dialog is heard as the dialog
// "Options" with the focus on the engine combo, every control of the stored engine's panels by
// its name and role, and the SAPI5 panel's controls not at all. Without SAPI5 on this
// platform the engine list is Auto and ZAVRO; the stored engine is the remote one.
TEST(AtspiTree, OptionsOpensTheDialogWithEveryShownControlNamedAndTheFocusOnTheEngine) {
    TemporaryHome home;
    ASSERT_FALSE(home.path().empty());
    const std::filesystem::path folder = std::filesystem::path(home.path()) / "config" / "orlune";
    std::filesystem::create_directories(folder);
    {
        std::ofstream file(folder / "settings.json");
        file << R"({"engine": "zavro", "voice": "", "output_device": "Default", "rate": 0, )"
             << R"("pitch": 0, "volume": 100, "zavro_uri": "ws://host:7774/tts", )"
             << R"("zavro_voice": ""})";
    }
    RunningProgram program(ORLUNE_BINARY_PATH,
                           {"HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.path() + "/config",
                            "XDG_RUNTIME_DIR=" + home.path(), "SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(program.started());
    const std::vector<Node> nodes = read_tree("Orlune", "YouTube livestream link",
                                              "--press Options --then-focus 'Speech engine'");
    ASSERT_FALSE(nodes.empty()) << "the engine combo never had the focus";

    const Node* dialog = find(nodes, "dialog", "Options");
    ASSERT_NE(dialog, nullptr) << "no dialog named Options";
    EXPECT_TRUE(dialog->has("showing"));
    const std::set<std::string> shown = {"showing", "enabled"};
    expect_tree(
        nodes,
        {
            {"combo box",
             "Speech engine",
             {"showing", "enabled"},
             {"expanded"},
             "",
             {"labelled-by=Speech engine"}},
            {"text",
             "ZAVRO aggregor URI",
             shown,
             {},
             "",  // filled: its example is said only while it is empty
             {"labelled-by=ZAVRO aggregor URI"}},
            {"password text", "ZAVRO password", shown, {}, "", {"labelled-by=ZAVRO password"}},
            {"combo box",
             "Audio output device",
             shown,
             {},
             "",
             {"labelled-by=Audio output device"}},
            {"push button", "OK", shown, {}, "", {}},
            {"push button", "Cancel", shown, {}, "", {}},
        });
    // The dialog's own buttons that show are OK and Cancel (Test voice is on the hidden panel).
    std::vector<std::string> buttons;
    for (const Node* node = dialog + 1; node != nodes.data() + nodes.size(); ++node) {
        if (node->depth <= dialog->depth) {
            break;
        }
        if (node->role == "push button" && node->has("showing")) {
            buttons.push_back(node->name);
        }
    }
    EXPECT_EQ(buttons, (std::vector<std::string>{"OK", "Cancel"}));
    // The SAPI5 panel is hidden: its controls are not shown (or not on the bus at all).
    for (const auto& [role, name] :
         std::vector<std::pair<std::string, std::string>>{{"combo box", "Voice"},
                                                          {"slider", "Rate"},
                                                          {"slider", "Pitch"},
                                                          {"slider", "Volume"},
                                                          {"push button", "Test voice"}}) {
        const Node* node = find(nodes, role, name);
        EXPECT_TRUE(node == nullptr || !node->has("showing")) << role << " '" << name << "'";
    }
    // One object has the focus: the engine choice itself, with no inner entry of its own.
    EXPECT_EQ(focused(nodes), std::vector<std::string>{"combo box Speech engine"});
    EXPECT_EQ(find(nodes, "text", "Speech engine"), nullptr) << "a second focus stop";
}

#endif

}  // namespace
