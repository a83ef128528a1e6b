// SPDX-License-Identifier: MIT
#include "orlune/adapters/speech_output/ssip_reply.h"

#include <cstdlib>

namespace orlune::adapters {

// Turns a stream of bytes into whole replies of one or more lines. feed() appends what arrived to
// _buffer; next() cuts complete lines from _start on and gathers them in _partial until one ends
// the reply. _partial outlives the call, so a reply split over several feeds goes on where it
// stopped.
void SsipReplyReader::feed(std::string_view bytes) {
    // Drop what was read once it is most of the buffer: each byte is moved a
    // bounded number of times however the replies are cut.
    if (_start > 0 && _start >= _buffer.size() / 2) {
        _buffer.erase(0, _start);
        _start = 0;
    }
    _buffer.append(bytes);
    // The line still open: what follows the last line end.
    const std::size_t last_end = _buffer.rfind("\r\n");
    const std::size_t open_line =
        last_end == std::string::npos || last_end + 2 < _start ? _start : last_end + 2;
    // The extra byte is for a "\r" whose "\n" has yet to come: 4,096 bytes and a "\r" still pass.
    if (_buffer.size() - open_line > MAX_LINE_BYTES + 1) {
        throw SsipError("Speech Dispatcher sent a line longer than " +
                        std::to_string(MAX_LINE_BYTES) + " bytes");
    }
}

std::optional<SsipReply> SsipReplyReader::next() {
    for (;;) {
        const std::size_t end = _buffer.find("\r\n", _start);
        if (end == std::string::npos) {
            return std::nullopt;
        }
        const std::string_view line(_buffer.data() + _start, end - _start);
        _start = end + 2;
        // feed() measures only the open line; a long line that arrived whole is caught here.
        if (line.size() > MAX_LINE_BYTES) {
            throw SsipError("Speech Dispatcher sent a line longer than " +
                            std::to_string(MAX_LINE_BYTES) + " bytes");
        }
        if (line.size() < 4) {
            throw SsipError("Speech Dispatcher sent a malformed reply");
        }
        _partial.code = std::atoi(std::string(line.substr(0, 3)).c_str());
        if (line[3] == '-') {
            _partial_bytes += line.size();
            // Tested before the line is added, so data never holds more than MAX_REPLY_LINES.
            if (_partial.data.size() >= MAX_REPLY_LINES || _partial_bytes > MAX_REPLY_BYTES) {
                throw SsipError("Speech Dispatcher sent a reply of more than " +
                                std::to_string(MAX_REPLY_LINES) + " lines or " +
                                std::to_string(MAX_REPLY_BYTES / (1024 * 1024)) + " MiB");
            }
            _partial.data.emplace_back(line.substr(4));
            continue;
        }
        _partial.text = std::string(line.substr(4));
        SsipReply reply = std::move(_partial);
        // A moved-from reply has no guaranteed content; the reset makes mid_reply() false again.
        _partial = {};
        _partial_bytes = 0;
        return reply;
    }
}

void SsipReplyReader::clear() {
    _buffer.clear();
    _start = 0;
    _partial = {};
    _partial_bytes = 0;
}

}  // namespace orlune::adapters
