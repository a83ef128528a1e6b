// SPDX-License-Identifier: MIT
// The exit status of the start program, checked on real processes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Outcome {
    bool exited = false;  // false: killed after the time-out
    // Stays -1 unless the process exited by itself, so also when a signal ended it.
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program with the listed variables removed from its environment.
Outcome run_program(const std::string& program, const std::vector<const char*>& unset,
                    std::chrono::seconds timeout) {
    // mkstemp writes the real name over the X's, so these must be writable arrays. The names are
    // needed again for reading and removal.
    char out_path[] = "/tmp/orlune-exit-out-XXXXXX";
    char err_path[] = "/tmp/orlune-exit-err-XXXXXX";
    const int out_fd = mkstemp(out_path);
    const int err_fd = mkstemp(err_path);
    const pid_t pid = fork();
    if (pid == 0) {
        // Done after the fork, so the variables vanish for the child and stay set for the test
        // runner.
        for (const char* name : unset) {
            unsetenv(name);
        }
        // Files instead of pipes: the parent reads after the child has ended, and a full pipe
        // would block the child until then.
        dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit skips the exit handlers and stream buffers copied
        // from the test runner; 127 is the shell's status for a command not found.
        _exit(127);
    }
    close(out_fd);
    close(err_fd);
    Outcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int wait_status = 0;
    while (true) {
        // WNOHANG returns 0 at once while the child runs, which leaves the loop free to watch the
        // deadline.
        const pid_t done = waitpid(pid, &wait_status, WNOHANG);
        if (done == pid) {
            outcome.exited = WIFEXITED(wait_status);
            outcome.status = outcome.exited ? WEXITSTATUS(wait_status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child so that no zombie remains; the outcome keeps its defaults.
            waitpid(pid, &wait_status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    outcome.out = read_file(out_path);
    outcome.err = read_file(err_path);
    unlink(out_path);
    unlink(err_path);
    return outcome;
}

std::string program_path(const char* variable) {
    const char* path = std::getenv(variable);
    // A std::string must not be built from a null pointer; the tests reject the empty path.
    return path != nullptr ? path : "";
}

TEST(ProgramExit, WithoutADisplayTheProgramSaysSoOnStandardErrorAndExitsWithOne) {
    const std::string program = program_path("ORLUNE_PROGRAM");
    ASSERT_FALSE(program.empty());
    const Outcome outcome =
        run_program(program, {"DISPLAY", "WAYLAND_DISPLAY"}, std::chrono::seconds(20));
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("GUI toolkit"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("Install the dependencies first"), std::string::npos);
}

// Two limits apply: the probe's own figure, from the close to its static destructors, must be
// under 2000 ms, and the whole run, start-up included, under 10 s.
TEST(ProgramExit, ClosingTheWindowExitsNormallyWithinTwoSecondsWhileTheWorkerIsInsideTheReader) {
    const std::string probe = program_path("ORLUNE_CLOSE_PROBE");
    ASSERT_FALSE(probe.empty());
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = run_program(probe, {}, std::chrono::seconds(20));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(outcome.exited) << "still running after 20 s; stderr: " << outcome.err;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::string entered = "reader entered\n";
    // Must be the first output, as proof that the worker had entered the reader.
    ASSERT_EQ(outcome.out.substr(0, entered.size()), entered) << outcome.out;
    // The process left through its static destructors, not around them.
    long long after_close_ms = -1;
    ASSERT_EQ(std::sscanf(outcome.out.c_str() + entered.size(),
                          "static destructors ran %lld ms after the close", &after_close_ms),
              1)
        << outcome.out;
    std::cout << "[ figure ] close to static destructors: " << after_close_ms << " ms\n";
    EXPECT_LT(after_close_ms, 2000);
    EXPECT_LT(took, std::chrono::seconds(10));
}

}  // namespace
