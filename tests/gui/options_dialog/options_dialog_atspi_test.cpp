// Reads the options dialog through the accessibility bus, as a screen reader does. Runs inside
// its own X display and D-Bus session (run_gui.sh); the bus starts the AT-SPI registry on
// demand.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// One accessible object as tests/support/atspi_probe.py prints it.
struct Node {
    std::string role;
    std::string name;
    std::string description;
    std::set<std::string> states;
    std::set<std::string> relations;

    bool has(const std::string& state) const { return states.count(state) != 0; }
};

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

Node parse_node(const std::string& line) {
    std::vector<std::string> fields = split(line, '\t');
    fields.resize(6);
    Node node{fields[1], fields[2], fields[3], {}, {}};
    for (const std::string& state : split(fields[4], ',')) {
        node.states.insert(state);
    }
    for (const std::string& relation : split(fields[5], ',')) {
        node.relations.insert(relation);
    }
    return node;
}

// The dialog probe, started with the accessibility bridge on and ended when this goes.
class RunningProbe {
public:
    RunningProbe() {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::string(*entry).rfind("NO_AT_BRIDGE=", 0) != 0) {
                environment.emplace_back(*entry);
            }
        }
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string program = DIALOG_PROBE_PATH;
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&_pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
            _pid = -1;
        }
    }
    ~RunningProbe() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            int status = 0;
            waitpid(_pid, &status, 0);
        }
    }
    RunningProbe(const RunningProbe&) = delete;
    RunningProbe& operator=(const RunningProbe&) = delete;

    bool started() const { return _pid > 0; }

private:
    pid_t _pid = -1;
};

// The tree once `focus` has the focus; empty when the probe gave up (it says why on stderr).
std::vector<Node> read_tree(const std::string& application, const std::string& focus) {
    const std::string command = "/usr/bin/python3 '" ATSPI_PROBE_PATH "' '" + application +
                                "' --focus '" + focus + "' --timeout 20";
    std::vector<Node> nodes;
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) {
        return nodes;
    }
    std::string line;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, output) != nullptr) {
        line += buffer;
        if (line.back() == '\n') {
            line.pop_back();
            nodes.push_back(parse_node(line));
            line.clear();
        }
    }
    if (pclose(output) != 0) {
        nodes.clear();
    }
    return nodes;
}

const Node* find(const std::vector<Node>& nodes, const std::string& role, const std::string& name) {
    for (const Node& node : nodes) {
        if (node.role == role && node.name == name) {
            return &node;
        }
    }
    return nullptr;
}

TEST(OptionsDialogAtspi, EveryControlIsHeardByNameAndRoleWithTheFocusOnTheEngineCombo) {
    RunningProbe probe;
    ASSERT_TRUE(probe.started());
    const std::vector<Node> nodes = read_tree("options_dialog_probe", "Speech engine");
    ASSERT_FALSE(nodes.empty()) << "the engine combo never had the focus";

    // The toolkit's dialogs are top-level windows on GTK, which reports them as frames.
    const Node* dialog = find(nodes, "dialog", "Options");
    if (dialog == nullptr) {
        dialog = find(nodes, "frame", "Options");
    }
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->has("showing"));

    struct Expected {
        std::string role;
        std::string name;
        bool showing;
        std::string relation;  // a label relation the control must carry, if any
    };
    const Expected expected[] = {
        {"combo box", "Speech engine", true, "labelled-by=Speech engine"},
        {"combo box", "Voice", true, "labelled-by=Voice"},
        {"slider", "Rate", true, "labelled-by=Rate"},
        {"slider", "Pitch", true, "labelled-by=Pitch"},
        {"slider", "Volume", true, "labelled-by=Volume"},
        {"push button", "Test voice", true, ""},
        {"combo box", "Audio output device", true, "labelled-by=Audio output device"},
        {"push button", "OK", true, ""},
        {"push button", "Cancel", true, ""},
        {"text", "ZAVRO aggregor URI", false, ""},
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
