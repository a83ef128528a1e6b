// Reads windows through the accessibility bus, as a screen reader does: a small window named
// through the accessibility helpers and, where it is built, the program's main window. Runs
// inside its own X display and D-Bus session (run_gui.sh); the bus starts the AT-SPI registry
// on demand.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// One accessible object as tests/support/atspi_probe.py prints it.
struct Node {
    int depth = 0;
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
    if (!text.empty() && text.back() == separator) {
        parts.emplace_back();
    }
    return parts;
}

Node parse_node(const std::string& line) {
    std::vector<std::string> fields = split(line, '\t');
    fields.resize(6);
    Node node;
    node.depth = std::atoi(fields[0].c_str());
    node.role = fields[1];
    node.name = fields[2];
    node.description = fields[3];
    for (const std::string& state : split(fields[4], ',')) {
        node.states.insert(state);
    }
    for (const std::string& relation : split(fields[5], ',')) {
        node.relations.insert(relation);
    }
    return node;
}

// A program started with the accessibility bridge on, ended (SIGTERM) when this goes.
class RunningProgram {
public:
    // `extra` entries ("NAME=value") replace variables of the same name.
    explicit RunningProgram(const std::string& path, const std::vector<std::string>& extra = {}) {
        auto replaced = [&](const std::string& entry) {
            if (entry.rfind("NO_AT_BRIDGE=", 0) == 0) {
                return true;
            }
            for (const std::string& added : extra) {
                if (entry.rfind(added.substr(0, added.find('=') + 1), 0) == 0) {
                    return true;
                }
            }
            return false;
        };
        std::vector<std::string> environment = extra;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (!replaced(*entry)) {
                environment.emplace_back(*entry);
            }
        }
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string program = path;
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&_pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
            _pid = -1;
        }
    }
    ~RunningProgram() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            int status = 0;
            waitpid(_pid, &status, 0);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return _pid > 0; }

private:
    pid_t _pid = -1;
};

// Runs the probe until `focus` has the focus in `application` and returns the tree it read;
// empty when the probe gave up (its complaint goes to the test's error output).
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
        if (!line.empty() && line.back() == '\n') {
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

    expect_tree(nodes,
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
                    {"combo box", "Voice", {"enabled"}, {}, "", {"labelled-by=Voice"}},
                    {"text", "Voice", {"focusable"}, {"focused"}, "", {"labelled-by=Voice"}},
                    {"slider", "Rate", {"focusable"}, {}, "Range -5 to 50", {"labelled-by=Rate"}},
                    {"push button", "Go now", {"enabled", "focusable"}, {}, "", {}},
                    {"push button", "Later", {}, {"enabled", "sensitive"}, "", {}},
                    {"slider", "Pitch", {}, {}, "Range 0 to 5", {}},
                });
    EXPECT_EQ(focused(nodes), std::vector<std::string>{"text Stream link"});
    EXPECT_EQ(find(nodes, "push button", "Go"), nullptr) << "the label hid the name";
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
    expect_tree(
        nodes,
        {
            {"label", link, {}, {}, "", {"label-for=" + link}},
            {"text", link, {"focused", "editable", "enabled"}, {}, "", {"labelled-by=" + link}},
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

#endif

}  // namespace
