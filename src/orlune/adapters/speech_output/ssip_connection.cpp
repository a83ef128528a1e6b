// SPDX-License-Identifier: MIT
#include "orlune/adapters/speech_output/ssip_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libspeechd.h>
#include <netdb.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

// Talks to Speech Dispatcher over one non-blocking socket, found through libspeechd and, for a
// default Unix socket nobody listens on, opened again after starting the server. Requests go out
// through command(), which sends a line and reads until something that is not an event arrives.
// Events met on the way are stored by take_event(), and next_end() hands out the stored ends or
// reads on for more. Blocking steps of an exchange pass through wait_for(), which watches both a
// deadline and the stop token. A broken exchange ends in fail(), which closes the socket before
// throwing, so later commands throw at once.
extern char** environ;

namespace orlune::adapters {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long a server started on demand may take to open its socket.
constexpr auto SPAWN_TIMEOUT = 1500ms;

// Which of path or host and port counts depends on unix_socket; connect_to() reads only the
// matching fields.
struct Address {
    bool unix_socket = true;
    std::string path;  // unix socket
    std::string host;  // inet socket
    int port = 0;
    // Set when SPEECHD_ADDRESS exists. The constructor then starts no server, since spawn_server()
    // is meant for the default socket only.
    bool from_environment = false;
};

Address resolve_address() {
    char* error = nullptr;
    SPDConnectionAddress* found = spd_get_default_address(&error);
    // Copied into a string before the free below, because the exception text is built after the C
    // buffer is gone.
    std::string message = error != nullptr ? error : "";
    free(error);
    if (found == nullptr) {
        throw SsipError("no Speech Dispatcher address" +
                        (message.empty() ? std::string() : ": " + message));
    }
    // The strings are copied out one by one, as the libspeechd struct is freed before returning;
    // either name may be null and then leaves its field empty.
    Address address;
    address.unix_socket = found->method == SPD_METHOD_UNIX_SOCKET;
    if (found->unix_socket_name != nullptr) {
        address.path = found->unix_socket_name;
    }
    if (found->inet_socket_host != nullptr) {
        address.host = found->inet_socket_host;
    }
    address.port = found->inet_socket_port;
    SPDConnectionAddress__free(found);
    address.from_environment = std::getenv("SPEECHD_ADDRESS") != nullptr;
    return address;
}

// A connected, non-blocking socket, or -1 with errno set.
int connect_to(const Address& address) {
    int fd = -1;
    if (address.unix_socket) {
        sockaddr_un peer{};
        peer.sun_family = AF_UNIX;
        // The path needs room for its closing NUL too, hence >= and the copy of size() + 1 bytes:
        // with a 108-byte sun_path, 107 characters fit and 108 do not.
        if (address.path.size() >= sizeof(peer.sun_path)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(peer.sun_path, address.path.c_str(), address.path.size() + 1);
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) != 0) {
            // close() may overwrite errno, and the constructor decides from errno whether to start
            // the server and which message to show.
            const int saved = errno;
            if (fd >= 0) {
                ::close(fd);
            }
            errno = saved;
            return -1;
        }
    } else {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string port = std::to_string(address.port);
        if (getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found) != 0 ||
            found == nullptr) {
            // getaddrinfo reports through its return value, not errno, so a value is set here for
            // the caller's message.
            errno = EHOSTUNREACH;
            return -1;
        }
        fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        int result = fd < 0 ? -1 : connect(fd, found->ai_addr, found->ai_addrlen);
        freeaddrinfo(found);
        // A non-blocking connect normally returns EINPROGRESS. The socket turns writable when the
        // attempt is over, whether it worked or not, so SO_ERROR is read to tell the two apart.
        if (result != 0 && errno == EINPROGRESS) {
            pollfd wait{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof(error);
            if (poll(&wait, 1, static_cast<int>(SsipConnection::REPLY_TIMEOUT.count())) == 1 &&
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
                result = 0;
            } else {
                // If poll ran out of time, error is still 0 and ETIMEDOUT is reported; a refused
                // connection gives its own code from SO_ERROR.
                errno = error != 0 ? error : ETIMEDOUT;
            }
        }
        if (result != 0) {
            const int saved = errno;
            if (fd >= 0) {
                ::close(fd);
            }
            errno = saved;
            return -1;
        }
    }
    // The Unix socket was connected in blocking mode and becomes non-blocking only here. send()
    // and read_reply() rely on this: a blocking call would sit past their deadlines and miss a
    // stop request.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Starts the user's server on its default socket, as Speech Dispatcher's own
// clients do, and waits a bounded time for the starter to return.
void spawn_server(const Address& address) {
    // A local copy that owns the characters argv points to; it outlives the posix_spawnp call.
    std::string path = address.path;
    const char* argv[] = {
        "speech-dispatcher", "--spawn", "--communication-method", "unix_socket", "--socket-path",
        path.c_str(),        nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "speech-dispatcher", nullptr, nullptr, const_cast<char**>(argv),
                     environ) != 0) {
        // No error is raised here: the caller connects again anyway, and that attempt's errno
        // decides the message.
        return;
    }
    const auto deadline = Clock::now() + SPAWN_TIMEOUT;
    // WNOHANG makes waitpid return 0 while the starter runs. Any other result ends the loop, and a
    // finished starter is reaped by the same call, leaving no zombie.
    while (waitpid(child, nullptr, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            // A starter that hangs is left to finish; the connection fails.
            // Its reaper is let go rather than joined: it only waits for the
            // starter (a process of its own, which the program cannot end on
            // the user's behalf), touches no state of the program, and at exit
            // the starter is handed to the system, which reaps it then.
            std::thread([child] { waitpid(child, nullptr, 0); }).detach();
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// Never negative, because poll takes a negative timeout as "wait for ever". Parts of a millisecond
// are cut off, so 0.7 ms left counts as 0.
int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The length of the valid UTF-8 sequence at `at`, or 0.
std::size_t utf8_length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    // The smallest code point that needs this many bytes. A lower result is an overlong form: C0
    // AF decodes to 0x2F, below 0x80, and is rejected.
    unsigned int lowest = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, lowest = 0x10000;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
    // gives 0 instead of reading past it.
    if (at + length > text.size()) {
        return 0;
    }
    // Keeps the payload bits of the lead byte: for two bytes the mask is 0xFF >> 3 = 0x1F. C3 A9
    // gives 3, then 3 << 6 | 0x29 = 0xE9, which is at least 0x80, so the length is 2.
    unsigned int code = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code >= lowest && code <= 0x10FFFF && !surrogate ? length : 0;
}

// A text as SSIP carries it: valid UTF-8 (the server refuses anything else,
// and then every later text of the connection), CR LF line ends, a leading
// dot doubled.
std::string escape_text(const std::string& text) {
    // Worked example: ".a\n.b" becomes "..a\r\n..b". Without the doubling, a line holding just a
    // dot would end the message early and the rest would be read as commands.
    std::string escaped;
    escaped.reserve(text.size() + 8);
    bool line_start = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t length = utf8_length(text, i);
        if (length != 1) {
            // An invalid byte becomes U+FFFD and the loop moves on by that one byte, so valid
            // characters right after it survive. A valid sequence is copied whole and skipped by
            // length - 1, as the loop adds the last step.
            escaped += length == 0 ? std::string("\xEF\xBF\xBD") : text.substr(i, length);
            i += length == 0 ? 0 : length - 1;
            line_start = false;
            continue;
        }
        const char c = text[i];
        // Dropped without touching line_start. "\r\n" therefore yields a single "\r\n" through the
        // branch below, and a lone CR disappears.
        if (c == '\r') {
            continue;
        }
        if (c == '\n') {
            escaped += "\r\n";
            line_start = true;
            continue;
        }
        if (line_start && c == '.') {
            escaped += '.';
        }
        escaped += c;
        line_start = false;
    }
    return escaped;
}

}  // namespace

// Either leaves a connected, configured socket or throws. The destructor does not run when a
// constructor throws, so failures after connecting go through fail(), which closes the socket
// first.
SsipConnection::SsipConnection(std::stop_token stop) : _stop(std::move(stop)) {
    const Address address = resolve_address();
    _fd = connect_to(address);
    // ENOENT means there is no socket file, ECONNREFUSED a file with no listener; both suggest the
    // server is not running. Other errors would not be cured by starting one. The retry happens
    // once and sets errno afresh for the messages below.
    if (_fd < 0 && address.unix_socket && !address.from_environment &&
        (errno == ENOENT || errno == ECONNREFUSED)) {
        spawn_server(address);
        _fd = connect_to(address);
    }
    if (_fd < 0) {
        // Said to the user as it is (the Voice page, the log): plain words
        // for the usual case, the system's own for the rare ones.
        if (errno == ENOENT || errno == ECONNREFUSED) {
            throw SsipError("The speech server (Speech Dispatcher) is not running.");
        }
        throw SsipError(std::string("The speech server (Speech Dispatcher) cannot be reached: ") +
                        std::strerror(errno) + ".");
    }
    // An unset or empty USER gives "unknown:orlune:chat", so the first of the three parts is never
    // empty.
    const char* user = std::getenv("USER");
    const std::string name =
        std::string(user != nullptr && *user != '\0' ? user : "unknown") + ":orlune:chat";
    // TEXT: the screen reader's own speech (MESSAGE) cuts chat off at once and
    // is never queued behind it; Orlune speaks a cut text again afterwards.
    for (const std::string& line :
         {"SET SELF CLIENT_NAME " + name, std::string("SET SELF PRIORITY text"),
          std::string("SET SELF SSML_MODE on"), std::string("SET SELF NOTIFICATION BEGIN on"),
          std::string("SET SELF NOTIFICATION INDEX_MARKS on"),
          std::string("SET SELF NOTIFICATION END on"),
          std::string("SET SELF NOTIFICATION CANCEL on")}) {
        // Any 2xx code counts as accepted. A refusal ends the connection, since speak() and
        // next_end() depend on the SSML mode and the notifications set here.
        if (command(line).code / 100 != 2) {
            fail("Speech Dispatcher refused " + line);
        }
    }
}

SsipConnection::~SsipConnection() {
    close_socket();
}

bool SsipConnection::alive() {
    if (_fd < 0) {
        return false;
    }
    // The error flags are reported by poll whether asked for or not. The zero timeout makes this
    // return at once, and waiting data is left unread for read_reply().
    pollfd check{_fd, POLLIN, 0};
    if (poll(&check, 1, 0) == 1 && (check.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        close_socket();
        return false;
    }
    return true;
}

std::optional<std::uint64_t> SsipConnection::speak(const std::string& text) {
    if (command("SPEAK").code != 230) {
        return std::nullopt;
    }
    // The text is sent as one block ending in a line with a single dot; command() adds that line's
    // CR LF. escape_text() makes sure the text itself cannot contain such a line.
    std::string body = escape_text(text);
    body += "\r\n.";
    const Reply reply = command(body);
    if (reply.code != 225 || reply.data.empty()) {
        // The server may keep refusing whatever this connection sends next.
        close_socket();
        return std::nullopt;
    }
    // The first data line is the message id, the number that later events carry, so a caller can
    // match an SsipEnd to this text.
    return std::strtoull(reply.data.front().c_str(), nullptr, 10);
}

void SsipConnection::cancel() {
    if (command("CANCEL SELF").code / 100 != 2) {
        fail("Speech Dispatcher could not stop the speech");
    }
}

// Ends already stored are handed out first, oldest first, even after the socket has closed. Begin
// and mark events read here are recorded but do not end the wait, and do not extend it: the
// deadline is fixed at the start.
std::optional<SsipEnd> SsipConnection::next_end(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (_pending_ends.empty()) {
        if (_fd < 0) {
            throw SsipError("the connection to Speech Dispatcher is closed");
        }
        std::optional<Reply> reply = read_reply(deadline);
        if (!reply) {
            return std::nullopt;
        }
        // No command is outstanding here, so a reply that is not an event means requests and
        // answers are out of step, and the connection is given up.
        if (!take_event(*reply)) {
            fail("Speech Dispatcher sent an unexpected reply");
        }
    }
    SsipEnd end = _pending_ends.front();
    _pending_ends.pop_front();
    return end;
}

bool SsipConnection::set(const std::string& name, const std::string& value) {
    // A line break would end the command early and start another one.
    if (value.find_first_of("\r\n") != std::string::npos) {
        return false;
    }
    return command("SET self " + name + " " + value).code / 100 == 2;
}

std::vector<std::string> SsipConnection::list_output_modules() {
    Reply reply = command("LIST OUTPUT_MODULES", LIST_TIMEOUT);
    if (reply.code != 250) {
        fail("The speech server did not list its output modules.");
    }
    return std::move(reply.data);
}

std::vector<SsipVoice> SsipConnection::list_synthesis_voices() {
    const Reply reply = command("LIST SYNTHESIS_VOICES", LIST_TIMEOUT);
    if (reply.code != 249) {
        fail("The speech server did not list its voices.");
    }
    // "name TAB language TAB variant"; a name may hold spaces, never a tab.
    std::vector<SsipVoice> voices;
    for (const std::string& line : reply.data) {
        const std::size_t first = line.find('\t');
        const std::size_t second =
            first == std::string::npos ? std::string::npos : line.find('\t', first + 1);
        SsipVoice voice;
        voice.name = line.substr(0, first);
        if (first != std::string::npos) {
            // With no second tab, second is npos and the count stays huge, so substr takes the
            // rest of the line. In "Anna\tde\tnone" the tabs are at 4 and 7, and substr(5, 2)
            // gives "de".
            voice.language = line.substr(first + 1, second - first - 1);
        }
        if (second != std::string::npos) {
            voice.variant = line.substr(second + 1);
        }
        if (!voice.name.empty()) {
            voices.push_back(std::move(voice));
        }
    }
    return voices;
}

void SsipConnection::send(const std::string& data) {
    // One deadline covers the whole of data, however many partial writes it takes.
    const auto deadline = Clock::now() + REPLY_TIMEOUT;
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise SIGPIPE
        // would by default end the program.
        const ssize_t written = ::send(_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (written > 0) {
            sent += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            fail(std::string("cannot write to Speech Dispatcher: ") + std::strerror(errno));
        }
        if (!wait_for(POLLOUT, deadline)) {
            fail("Speech Dispatcher takes no more data");
        }
    }
}

// Expects one answer for each call. Events that arrive before it are stored and skipped, and they
// do not restart the timeout, which begins once the line has been sent.
SsipConnection::Reply SsipConnection::command(const std::string& line,
                                              std::chrono::milliseconds timeout) {
    if (_fd < 0) {
        throw SsipError("the connection to Speech Dispatcher is closed");
    }
    send(line + "\r\n");
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::optional<Reply> reply = read_reply(deadline);
        if (!reply) {
            // Closing is needed here: if the answer came late on an open socket, the next command
            // would take it for its own.
            fail("The speech server is not answering.");
        }
        if (!take_event(*reply)) {
            return *reply;
        }
    }
}

bool SsipConnection::take_event(const Reply& reply) {
    if (reply.code / 100 != 7) {
        return false;
    }
    // 700 INDEX MARK, 701 BEGIN, 702 END and 703 CANCELED carry the message
    // id first (a mark's name third); other events (pause, resume) are not
    // asked for and are skipped.
    if (reply.code == 700 && reply.data.size() >= 3) {
        _last_mark = {std::strtoull(reply.data.front().c_str(), nullptr, 10), reply.data[2]};
    }
    if (reply.code == 701 && !reply.data.empty()) {
        _last_begun = std::strtoull(reply.data.front().c_str(), nullptr, 10);
    }
    if ((reply.code == 702 || reply.code == 703) && !reply.data.empty()) {
        // Queued rather than overwritten, unlike the mark and begin values, so that several texts
        // ending during one exchange each reach next_end().
        _pending_ends.push_back(
            {std::strtoull(reply.data.front().c_str(), nullptr, 10), reply.code == 703});
    }
    return true;
}

std::optional<SsipConnection::Reply> SsipConnection::read_reply(Clock::time_point deadline) {
    for (;;) {
        try {
            // Asked before polling, because one recv can bring several replies. Waiting first
            // could time out while a full reply already lies in the reader.
            if (std::optional<Reply> reply = _reader.next()) {
                return reply;
            }
        } catch (const SsipError& error) {
            // The reader's own exception would leave the socket open; going through fail() closes
            // it and keeps the message.
            fail(error.what());
        }
        if (!wait_for(POLLIN, deadline)) {
            if (_reader.mid_reply()) {
                // Half a reply and then silence: the server hung mid-way.
                fail("Speech Dispatcher stopped in the middle of a reply");
            }
            return std::nullopt;
        }
        char chunk[4096];
        const ssize_t got = ::recv(_fd, chunk, sizeof(chunk), 0);
        if (got == 0) {
            fail("Speech Dispatcher closed the connection");
        }
        if (got < 0) {
            // Readiness from poll is only a hint, and a signal may interrupt the call, so these
            // cases go back to waiting under the same deadline.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            fail(std::string("cannot read from Speech Dispatcher: ") + std::strerror(errno));
        }
        try {
            _reader.feed(std::string_view(chunk, static_cast<std::size_t>(got)));
        } catch (const SsipError& error) {
            fail(error.what());
        }
    }
}

bool SsipConnection::wait_for(short events, Clock::time_point deadline) {
    for (;;) {
        if (_stop.stop_requested()) {
            fail("the exchange with Speech Dispatcher was stopped");
        }
        const int left = remaining_ms(deadline);
        pollfd wait{_fd, events, 0};
        // Waits in slices of at most STOP_POLL. With 120 ms left, it polls for 50, 50 and about 20
        // ms, looking at the stop token before each.
        const int ready = poll(&wait, 1, std::min(left, static_cast<int>(STOP_POLL.count())));
        // Also true when poll reports a hang-up or an error; the send or recv that follows then
        // brings out the actual cause.
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            fail(std::string("cannot wait for Speech Dispatcher: ") + std::strerror(errno));
        }
        // Only a slice that covered all the remaining time counts as the deadline. An interrupted
        // poll loops and works out the time left again.
        if (ready == 0 && left <= static_cast<int>(STOP_POLL.count())) {
            return false;
        }
    }
}

void SsipConnection::fail(const std::string& what) {
    close_socket();
    throw SsipError(what);
}

// May be called repeatedly, as _fd is set to -1 after the close; a second close could hit a
// descriptor reused elsewhere. Buffered input is dropped, while stored ends, the last mark and the
// last begun id remain readable.
void SsipConnection::close_socket() {
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
    _reader.clear();
}

}  // namespace orlune::adapters
