// SPDX-License-Identifier: MIT
#include "support/atspi_client.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

// Starts a program under test with an adjusted environment, and reads an accessibility tree by
// running a Python probe script and turning each tab-separated line it prints into a Node. The
// started program lives as long as its RunningProgram object, so that object has to outlast the
// reads made of it. The nodes come back as a flat list in printed order, with depth carrying the
// nesting.
extern char** environ;

namespace orlune::test_support {

namespace {

// getline yields no last part after a trailing separator, so one is added: "a," gives "a" and "",
// while an empty text gives no parts.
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
    // A line with fewer fields gets empty ones, so the indexing below stays in range.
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

}  // namespace

RunningProgram::RunningProgram(const std::string& path, const std::vector<std::string>& extra) {
    auto replaced = [&](const std::string& entry) {
        // Dropped from the inherited environment even when extra does not set it.
        if (entry.rfind("NO_AT_BRIDGE=", 0) == 0) {
            return true;
        }
        for (const std::string& added : extra) {
            // The prefix compared includes the '=', so "A=1" replaces "A=0" but leaves "AB=0".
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
    // These pointers reach into the strings of environment, which must not change before the
    // spawn.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    if (posix_spawn(&_pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        // Keeps the destructor from signalling or waiting for a child that never started.
        _pid = -1;
    }
}

RunningProgram::~RunningProgram() {
    if (_pid > 0) {
        kill(_pid, SIGTERM);
        int status = 0;
        waitpid(_pid, &status, 0);
    }
}

std::vector<Node> read_tree(const std::string& probe_script, const std::string& application,
                            const std::string& focus, const std::string& options) {
    // The program under the sanitizers on a loaded two-core machine has taken
    // over 20 s to appear on the bus.
    const std::string command = "/usr/bin/python3 '" + probe_script + "' '" + application +
                                "' --focus '" + focus + "' --timeout 60 " + options;
    std::vector<Node> nodes;
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) {
        return nodes;
    }
    std::string line;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, output) != nullptr) {
        // A line longer than the buffer arrives in pieces, joined here until its newline.
        line += buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            nodes.push_back(parse_node(line));
            line.clear();
        }
    }
    // A failed probe yields an empty list, not a partial tree.
    if (pclose(output) != 0) {
        nodes.clear();
    }
    return nodes;
}

// The first match wins; the pointer is valid only while nodes is alive and unchanged.
const Node* find(const std::vector<Node>& nodes, const std::string& role, const std::string& name) {
    for (const Node& node : nodes) {
        if (node.role == role && node.name == name) {
            return &node;
        }
    }
    return nullptr;
}

}  // namespace orlune::test_support
