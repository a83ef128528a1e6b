// SPDX-License-Identifier: MIT
#pragma once

// What the tests need of the operating system, for Linux and for Windows:
// environment variables, temporary folders, local time, memory figures,
// loopback ports and helper programs (the fake servers in Python).
//
// The Windows tests run under Wine on the Linux build machine, and their
// helper programs are that machine's own (/usr/bin/python3, /usr/bin/openssl):
// ChildProcess and run_command start them as Linux processes through Wine.

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune::test_support {

// Sets an environment variable, or removes it when there is no value.
void set_environment(const std::string& name, const std::optional<std::string>& value);

// Applies a changed TZ variable to the C library's local time.
void reload_time_zone();

// The local calendar time of t (localtime_r, or localtime_s on Windows).
std::tm local_time(std::time_t t);

// A fresh folder under the system's temporary directory whose name starts
// with prefix. Throws std::runtime_error when it cannot be made.
std::filesystem::path make_temp_dir(std::string_view prefix);

// A fresh folder under the system's temporary directory, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

// The path as the helper programs see it: on Windows under Wine, the Linux
// path of a Windows one ("C:\users\..." becomes "/root/.wine/drive_c/users/...");
// anything else unchanged.
std::string helper_path(const std::string& path);

// Runs a program (argv[0] is its path) to its end, its output discarded; its
// exit status, or -1 when it could not run or did not exit by itself.
int run_command(const std::vector<std::string>& argv);

// A program (argv[0] is its path) running until stop() or destruction, its
// standard output read with first_line() and its standard error the test's.
// Arguments that are Windows paths reach it as helper_path() gives them.
// Throws std::runtime_error when it cannot be started.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The first line the program writes (without its line end); nothing when
    // it ends or the time-out passes before a whole line.
    std::optional<std::string> first_line(std::chrono::milliseconds timeout);
    // Asks the program to end (SIGTERM), kills it after a second, and waits.
    void stop();

private:
    struct State;
    std::unique_ptr<State> _state;
};

// A loopback port on which nothing listens (bound once and released).
int unused_port();

// Resident memory of this process in KiB; the peak since the last
// reset_peak_resident() (or the start), in KiB.
long resident_kib();
long peak_resident_kib();
// Starts a new peak at the present resident size, where the system can (Linux);
// elsewhere the peak stays the process's whole-life one.
void reset_peak_resident();

}  // namespace orlune::test_support
