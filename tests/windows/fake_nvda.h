// SPDX-License-Identifier: MIT
#pragma once

// A fake NVDA for tests under Wine: NVDA's controller interfaces served on
// the endpoint NVDA would use, from the server stubs of Orlune's own IDL. It
// records every call, and every request's bytes as they came off the wire,
// so that a test can hold the client's stubs to the interface's own encoding
// (a server built from the same stubs would agree with a wrong client).
// speakSsml, called synchronously, returns after `speaking_time` or at once
// when cancelSpeech comes meanwhile, as NVDA's does.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orlune::tests {

struct NvdaCall {
    std::string procedure;  // "testIfRunning", "speakText", "cancelSpeech", "speakSsml", ...
    std::wstring text;      // speakText's text, speakSsml's document
    long symbol_level = 0;
    long priority = 0;
    bool asynchronous = false;
};

// One request as it came off the wire: which interface and procedure, and
// the NDR body of its arguments.
struct NvdaRequest {
    int interface_number = 1;  // 1: NvdaController, 2: NvdaController2
    unsigned procedure = 0;
    std::vector<std::uint8_t> body;
};

class FakeNvda {
public:
    // Serves on `endpoint` until stop() or destruction; throws when the
    // endpoint or the interfaces cannot be registered.
    explicit FakeNvda(const std::wstring& endpoint,
                      std::chrono::milliseconds speaking_time = std::chrono::milliseconds(50));
    ~FakeNvda();
    FakeNvda(const FakeNvda&) = delete;
    FakeNvda& operator=(const FakeNvda&) = delete;

    // Quits, as NVDA does: a line being said fails, and later calls fail on
    // the client.
    void stop();

    std::vector<NvdaCall> calls() const;
    std::vector<NvdaRequest> requests() const;
    // The calls of one procedure, in order.
    std::vector<NvdaCall> calls_of(const std::string& procedure) const;
    // Waits until `count` calls of the procedure came, at most `wait`.
    bool wait_for_calls(const std::string& procedure, std::size_t count,
                        std::chrono::milliseconds wait) const;
    // How long a synchronous speakSsml speaks from now on.
    void set_speaking_time(std::chrono::milliseconds speaking_time);

private:
    bool _serving = false;
};

// The NDR encoding of a [string] wchar_t* argument: maximum count, offset,
// actual count (each 4 bytes, little-endian), the UTF-16 units and their
// terminating zero.
std::vector<std::uint8_t> ndr_wide_string(const std::wstring& text);

}  // namespace orlune::tests
