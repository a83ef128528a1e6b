// SPDX-License-Identifier: MIT
#pragma once

// Test helpers that read a program through the accessibility bus, as a screen
// reader does: start the program with the accessibility bridge on, and read
// its accessible tree with tests/support/atspi_probe.py.

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace orlune::test_support {

// One accessible object as atspi_probe.py prints it.
struct Node {
    int depth = 0;
    std::string role;
    std::string name;
    std::string description;
    std::set<std::string> states;
    std::set<std::string> relations;

    bool has(const std::string& state) const { return states.count(state) != 0; }
};

// A program started with the accessibility bridge on, ended (SIGTERM) when this goes.
class RunningProgram {
public:
    // `extra` entries ("NAME=value") replace variables of the same name.
    explicit RunningProgram(const std::string& path, const std::vector<std::string>& extra = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return _pid > 0; }

private:
    pid_t _pid = -1;
};

// Runs the probe script until `focus` has the focus in `application` (and
// whatever `options` of the probe ask for then, each already quoted) and
// returns the tree it read; empty when the probe gave up (its complaint goes
// to the test's error output).
std::vector<Node> read_tree(const std::string& probe_script, const std::string& application,
                            const std::string& focus, const std::string& options = "");

// The first object of this role and name, or null.
const Node* find(const std::vector<Node>& nodes, const std::string& role, const std::string& name);

}  // namespace orlune::test_support
