#include "support/fake_aggregor_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace orlune::test_support {

namespace {

std::vector<char*> argv_of(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

std::filesystem::path source_dir() {
    const char* dir = std::getenv("ORLUNE_SOURCE_DIR");
    if (dir == nullptr) {
        throw std::runtime_error("ORLUNE_SOURCE_DIR is not set");
    }
    return dir;
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orlune-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    _path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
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

FakeAggregor::FakeAggregor(std::vector<std::string> arguments) {
    std::vector<std::string> command = {"/usr/bin/python3",
                                        (source_dir() / "tests/support/fake_aggregor.py").string(),
                                        "--log", (_dir.path() / "events.log").string()};
    command.insert(command.end(), arguments.begin(), arguments.end());

    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    auto argv = argv_of(command);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        throw std::runtime_error("cannot start /usr/bin/python3");
    }
    _pid = pid;

    // Wait for "PORT <n>".
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (output.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{pipe_fds[0], POLLIN, 0};
        if (poll(&fd, 1, 100) > 0) {
            char buffer[256];
            const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            output.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(pipe_fds[0]);
    if (!output.starts_with("PORT ")) {
        kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
        throw std::runtime_error("the fake aggregor did not start: " + output);
    }
    _port = std::stoi(output.substr(5));
}

FakeAggregor::~FakeAggregor() {
    kill(_pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50; ++i) {
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(_pid, SIGKILL);
    waitpid(_pid, &status, 0);
}

std::string FakeAggregor::uri(std::string_view user_info, std::string_view scheme,
                              std::string_view host) const {
    std::ostringstream out;
    out << scheme << "://" << user_info << host << ":" << _port << "/";
    return out.str();
}

std::vector<LogLine> FakeAggregor::log() const {
    std::vector<LogLine> lines;
    std::ifstream file(_dir.path() / "events.log");
    std::string line;
    while (std::getline(file, line)) {
        LogLine fields;
        std::size_t begin = 0;
        for (std::size_t tab; (tab = line.find('\t', begin)) != std::string::npos;
             begin = tab + 1) {
            fields.push_back(line.substr(begin, tab - begin));
        }
        fields.push_back(line.substr(begin));
        lines.push_back(std::move(fields));
    }
    return lines;
}

std::vector<LogLine> FakeAggregor::events(std::string_view event) const {
    std::vector<LogLine> matching;
    for (LogLine& line : log()) {
        if (line.size() > 1 && line[1] == event) {
            matching.push_back(std::move(line));
        }
    }
    return matching;
}

bool FakeAggregor::wait_for_log(const std::function<bool(const std::vector<LogLine>&)>& ready,
                                std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready(log())) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int unused_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("cannot find a free port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

}  // namespace orlune::test_support
