// SPDX-License-Identifier: MIT
#pragma once

// One connection to Speech Dispatcher, speaking its text protocol (SSIP)
// directly. libspeechd reads every reply with a blocking read and no time-out,
// so a server that stops answering would hold its caller for good; here every
// read and write waits at most a bounded time, and a connection that timed out
// is closed and reports the failure. Every reply is bounded in lines and
// bytes (see ssip_reply.h), so a server cannot fill the memory either. The
// connection asks for the begin, end and cancel events of its own texts and
// hands them to whoever waits for them. Texts go as SSML, whose index marks
// the server reports as speech reaches them.
//
// Threads: one thread at a time (the speech thread); no locks inside.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "orlune/adapters/speech_output/ssip_reply.h"

namespace orlune::adapters {

// How one of this connection's texts ended, as the server reported it.
struct SsipEnd {
    std::uint64_t message_id = 0;
    bool cancelled = false;  // false: spoken to its end
};

// One voice of an output module, as LIST SYNTHESIS_VOICES names it.
struct SsipVoice {
    std::string name;
    std::string language;
    std::string variant;  // "none" when the module names none
};

class SsipConnection {
public:
    // How long one reply of the server may take before it counts as hung: a
    // local server answers within a millisecond, and closing must not wait
    // long for a hung one.
    static constexpr std::chrono::milliseconds REPLY_TIMEOUT{500};
    // How long a list may take: the espeak-ng module names some 13,000
    // voices (each language with each variant), which takes the server most
    // of a second.
    static constexpr std::chrono::milliseconds LIST_TIMEOUT{5000};
    static constexpr std::chrono::milliseconds STOP_POLL{50};

    // Connects to the address Speech Dispatcher's clients use (SPEECHD_ADDRESS,
    // else the user's default socket, whose server is started on demand), names
    // this client, chooses the TEXT priority and asks for end and cancel events.
    // Once `stop` is requested every wait ends within STOP_POLL and the
    // exchange fails: whoever closes the program need not wait for a slow
    // server. Throws SsipError.
    explicit SsipConnection(std::stop_token stop = {});
    ~SsipConnection();
    SsipConnection(const SsipConnection&) = delete;
    SsipConnection& operator=(const SsipConnection&) = delete;

    // False once an exchange failed or the server hung up.
    bool open() const { return _fd >= 0; }
    // True while the socket is open and the server has not hung up; a poll of
    // the socket, no exchange with the server.
    bool alive();

    // Queues the SSML text (`<speak>…</speak>`, every outside character
    // escaped); returns its message id, or nothing when the server
    // answered that it refuses the text: it is not spoken, and the connection
    // is closed, since the server may refuse all that follows on it. Throws
    // SsipError.
    std::optional<std::uint64_t> speak(const std::string& text);
    // Cancels this connection's speech. Throws SsipError.
    void cancel();
    // Waits at most `wait` for the next end or cancel event. Throws SsipError.
    std::optional<SsipEnd> next_end(std::chrono::milliseconds wait);
    // The message id of the last text the server said it began speaking
    // (its begin event, read on the way by any exchange), or 0.
    std::uint64_t last_begun() const { return _last_begun; }
    // The last index mark the server said speech reached, and its message.
    struct Mark {
        std::uint64_t message_id = 0;
        std::string name;
    };
    const Mark& last_mark() const { return _last_mark; }

    // Sets one parameter of this connection's own speech ("SET self NAME
    // VALUE": OUTPUT_MODULE, SYNTHESIS_VOICE, RATE, PITCH, VOLUME); false
    // when the server refused the value. The server takes any module name and
    // falls back to its default module for one it lacks, so a caller checks
    // the name against list_output_modules first. Throws SsipError.
    bool set(const std::string& name, const std::string& value);
    // The output modules the server offers, in its order. Throws SsipError.
    std::vector<std::string> list_output_modules();
    // The voices of this connection's output module (the server's default
    // one until set), in the server's order. Throws SsipError.
    std::vector<SsipVoice> list_synthesis_voices();

private:
    using Reply = SsipReply;

    void send(const std::string& data);
    // The next reply to a command, within `timeout`; events read on the way
    // are kept.
    Reply command(const std::string& line, std::chrono::milliseconds timeout = REPLY_TIMEOUT);
    // One full reply or event (lines until one with a space after the code);
    // nothing when the deadline passed first.
    std::optional<Reply> read_reply(std::chrono::steady_clock::time_point deadline);
    // Polls the socket for `events` until the deadline, in steps short enough
    // to notice a stop request; false at the deadline.
    bool wait_for(short events, std::chrono::steady_clock::time_point deadline);
    // Keeps an end or cancel event; false when the reply is not one.
    bool take_event(const Reply& reply);
    [[noreturn]] void fail(const std::string& what);
    void close_socket();

    int _fd = -1;
    std::stop_token _stop;
    SsipReplyReader _reader;
    std::deque<SsipEnd> _pending_ends;
    std::uint64_t _last_begun = 0;
    Mark _last_mark;
};

}  // namespace orlune::adapters
