// SPDX-License-Identifier: MIT
#pragma once

// The reader of Speech Dispatcher's replies: bytes in, whole replies out, with
// every reply bounded. A server may send anything, endlessly: a line without
// an end, a list that never ends, millions of voices. Each line, each reply's
// line count and each reply's bytes have a ceiling far above what a real
// server sends (the espeak-ng module's 13,000 voices take some 400 KB), and a
// reply past one is an error rather than memory taken.
//
// Threads: one thread at a time; no locks inside.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orlune::adapters {

// A failed exchange with the server; the connection is closed afterwards.
class SsipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SsipReply {
    int code = 0;
    std::vector<std::string> data;  // the lines before the last, without the code
    std::string text;               // the last line, without the code
};

class SsipReplyReader {
public:
    static constexpr std::size_t MAX_LINE_BYTES = 4096;
    static constexpr std::size_t MAX_REPLY_LINES = 200'000;
    static constexpr std::size_t MAX_REPLY_BYTES = 16 * 1024 * 1024;

    // Takes bytes as they arrive. Throws SsipError when they pass a bound.
    void feed(std::string_view bytes);
    // The next whole reply (lines up to one with a space after its code), or
    // none until more bytes come. Throws SsipError on a malformed line or a
    // reply past a bound.
    std::optional<SsipReply> next();
    // Whether part of a reply has been read.
    bool mid_reply() const { return !_partial.data.empty(); }
    void clear();

private:
    std::string _buffer;
    std::size_t _start = 0;  // where the unread part of _buffer begins
    SsipReply _partial;
    std::size_t _partial_bytes = 0;
};

}  // namespace orlune::adapters
