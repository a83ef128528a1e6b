// SPDX-License-Identifier: MIT
#include "support/portable.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace orlune::test_support {

void set_environment(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // _putenv_s changes the C runtime's copy and the process's own (what
    // GetEnvironmentVariableW reads); an empty value removes the variable.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
#endif
}

void reload_time_zone() {
#ifdef _WIN32
    _tzset();
#else
    ::tzset();
#endif
}

std::tm local_time(std::time_t t) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    return local;
}

std::filesystem::path make_temp_dir(std::string_view prefix) {
    // create_directory fails on a name that exists, so a fresh name is one
    // this call made; the random part keeps parallel tests from colliding.
    std::random_device seed;
    std::mt19937_64 random(seed());
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << prefix << std::hex << random() % 0xffffffffu;
        const auto path = base / name.str();
        std::error_code error;
        if (std::filesystem::create_directory(path, error)) {
            return path;
        }
    }
    throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

TempDir::TempDir() : _path(make_temp_dir("orlune-test-")) {}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

int unused_port() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(
        io, boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    return acceptor.local_endpoint().port();
}

#ifdef _WIN32

// --- Windows: helper programs are Linux programs started through Wine --------

namespace {

using UnixFileName = char*(__cdecl*)(const wchar_t*);

// Wine's own call that names the Linux file behind a Windows path; absent
// on Windows itself, where the Linux helper programs do not exist.
UnixFileName unix_file_name_call() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel == nullptr ? nullptr
                             : reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
                                   GetProcAddress(kernel, "wine_get_unix_file_name")));
}

std::string unix_path(const std::filesystem::path& path) {
    const UnixFileName call = unix_file_name_call();
    if (call == nullptr) {
        throw std::runtime_error("the helper programs are Linux programs: run the test under Wine");
    }
    char* name = call(path.wstring().c_str());
    if (name == nullptr) {
        throw std::runtime_error("no Linux path for " + path.string());
    }
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

bool is_windows_path(const std::string& text) {
    return text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) &&
           text[1] == ':' && (text[2] == '\\' || text[2] == '/');
}

std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string command_of(const std::vector<std::string>& argv) {
    std::string command;
    for (const std::string& argument : argv) {
        command += shell_quoted(helper_path(argument)) + " ";
    }
    return command;
}

// Starts /bin/sh on a script file. Wine runs a Linux program as a Linux
// process but hands back no process handle and passes no pipe on, so the
// script itself reports through files in its folder.
void start_shell(const std::filesystem::path& script) {
    std::wstring command =
        L"/bin/sh \"" + std::filesystem::path(unix_path(script)).wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        throw std::runtime_error("cannot start /bin/sh through Wine");
    }
    if (process.hProcess != nullptr) {
        CloseHandle(process.hProcess);
    }
    if (process.hThread != nullptr) {
        CloseHandle(process.hThread);
    }
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<int> exit_status(const std::filesystem::path& status_file) {
    const auto text = read_file(status_file);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return std::stoi(*text);
}

}  // namespace

std::string helper_path(const std::string& path) {
    if (is_windows_path(path)) {
        return unix_path(path);
    }
    // A Linux path (ORLUNE_SOURCE_DIR) extended with std::filesystem on
    // Windows has backslashes between the added parts.
    if (path.starts_with('/')) {
        return std::filesystem::path(path).generic_string();
    }
    return path;
}

int run_command(const std::vector<std::string>& argv) {
    TempDir dir;
    const std::string status = shell_quoted(unix_path(dir.path() / "status"));
    std::ofstream(dir.path() / "run.sh", std::ios::binary)
        << command_of(argv) << ">/dev/null 2>&1 </dev/null\n"
        << "echo $? >" << status << ".part && mv " << status << ".part " << status << "\n";
    start_shell(dir.path() / "run.sh");
    // The commands the tests run end within seconds; one that does not is a
    // failure, not a reason to hang the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto code = exit_status(dir.path() / "status")) {
            return *code;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

struct ChildProcess::State {
    TempDir dir;
    bool stopped = false;
};

ChildProcess::ChildProcess(const std::vector<std::string>& argv)
    : _state(std::make_unique<State>()) {
    const auto file = [this](const char* name) {
        return shell_quoted(unix_path(_state->dir.path() / name));
    };
    // The shell's parent is not the test (Wine starts a Linux program detached,
    // its parent gone at once), so the watcher goes by the folder instead: it
    // ends the program when the test asks (the stop file) or when the folder
    // is gone, which at the latest is when the test's Wine prefix is removed.
    // So no helper outlives a crashed test's Wine session.
    std::ofstream(_state->dir.path() / "run.sh", std::ios::binary)
        << command_of(argv) << ">" << file("stdout") << " </dev/null &\n"
        << "child=$!\n"
        << "( while [ ! -e " << file("stop") << " ] && [ -e " << file("run.sh")
        << " ]; do sleep 0.02; "
        << "done; kill -TERM $child 2>/dev/null; sleep 1; kill -KILL $child 2>/dev/null ) &\n"
        << "watcher=$!\n"
        << "wait $child\n"
        << "echo $? >" << file("status.part") << " && mv " << file("status.part") << " "
        << file("status") << "\n"
        << "kill $watcher 2>/dev/null\n";
    start_shell(_state->dir.path() / "run.sh");
}

ChildProcess::~ChildProcess() {
    stop();
}

std::optional<std::string> ChildProcess::first_line(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto output = read_file(_state->dir.path() / "stdout").value_or("");
        if (const auto end = output.find('\n'); end != std::string::npos) {
            return output.substr(0, end);
        }
        if (std::filesystem::exists(_state->dir.path() / "status") ||
            std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ChildProcess::stop() {
    if (_state->stopped) {
        return;
    }
    _state->stopped = true;
    std::ofstream(_state->dir.path() / "stop");
    // The watcher kills the program a second after asking; wait a while longer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!std::filesystem::exists(_state->dir.path() / "status") &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

namespace {

long working_set_kib(bool peak) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        return 0;
    }
    return static_cast<long>((peak ? counters.PeakWorkingSetSize : counters.WorkingSetSize) / 1024);
}

// Windows keeps one peak for the process's whole life; a peak since a reset
// is sampled every 5 ms instead.
class PeakSampler {
public:
    ~PeakSampler() { stop(); }

    void restart() {
        stop();
        _peak = working_set_kib(false);
        _done = false;
        _thread = std::thread([this] {
            while (!_done) {
                _peak = std::max(_peak.load(), working_set_kib(false));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    std::optional<long> peak() const {
        if (!_thread.joinable()) {
            return std::nullopt;
        }
        return std::max(_peak.load(), working_set_kib(false));
    }

private:
    void stop() {
        _done = true;
        if (_thread.joinable()) {
            _thread.join();
        }
    }
    std::atomic<long> _peak{0};
    std::atomic<bool> _done{true};
    std::thread _thread;
};

PeakSampler& peak_sampler() {
    static PeakSampler sampler;
    return sampler;
}

}  // namespace

long resident_kib() {
    return working_set_kib(false);
}

long peak_resident_kib() {
    return peak_sampler().peak().value_or(working_set_kib(true));
}

void reset_peak_resident() {
    peak_sampler().restart();
}

#else

// --- Linux ------------------------------------------------------------------

namespace {

std::vector<char*> argv_of(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

std::string helper_path(const std::string& path) {
    return path;
}

int run_command(const std::vector<std::string>& arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    auto argv = argv_of(arguments);
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

struct ChildProcess::State {
    pid_t pid = -1;
    int output = -1;
    std::string buffer;
};

ChildProcess::ChildProcess(const std::vector<std::string>& arguments)
    : _state(std::make_unique<State>()) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    auto argv = argv_of(arguments);
    const int spawned = posix_spawn(&_state->pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        throw std::runtime_error("cannot start " + arguments.front());
    }
    _state->output = pipe_fds[0];
}

ChildProcess::~ChildProcess() {
    stop();
}

std::optional<std::string> ChildProcess::first_line(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (_state->output >= 0) {
        if (const auto end = _state->buffer.find('\n'); end != std::string::npos) {
            return _state->buffer.substr(0, end);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd fd{_state->output, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) > 0) {
            char chunk[256];
            const ssize_t got = read(_state->output, chunk, sizeof chunk);
            if (got <= 0) {
                break;
            }
            _state->buffer.append(chunk, static_cast<std::size_t>(got));
        }
    }
    return std::nullopt;
}

void ChildProcess::stop() {
    if (_state->output >= 0) {
        close(_state->output);
        _state->output = -1;
    }
    if (_state->pid <= 0) {
        return;
    }
    kill(_state->pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50; ++i) {
        if (waitpid(_state->pid, &status, WNOHANG) == _state->pid) {
            _state->pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(_state->pid, SIGKILL);
    waitpid(_state->pid, &status, 0);
    _state->pid = -1;
}

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long total_pages = 0, resident_pages = 0;
    statm >> total_pages >> resident_pages;
    return resident_pages * (sysconf(_SC_PAGESIZE) / 1024);
}

// VmHWM of /proc/self/status.
long peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// "5" to clear_refs starts VmHWM again at the present resident size.
void reset_peak_resident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

#endif

}  // namespace orlune::test_support
