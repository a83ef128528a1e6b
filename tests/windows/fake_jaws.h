// SPDX-License-Identifier: MIT
#pragma once

// A fake JAWS for tests under Wine: its automation object (ProgID
// FreedomSci.JawsApi, answering SayString and StopSpeech through IDispatch)
// registered in the test's own Wine prefix and served by this process, and a
// window of class JFWUI2, which a running JAWS has. Call from a thread in
// COM's multithreaded apartment.

#include <string>
#include <vector>

namespace orlune::tests {

struct JawsCall {
    std::string method;  // "SayString" or "StopSpeech"
    std::wstring text;
    bool flush = false;
};

class FakeJaws {
public:
    FakeJaws();
    // Quits: the window goes and the object is no longer served.
    ~FakeJaws();
    FakeJaws(const FakeJaws&) = delete;
    FakeJaws& operator=(const FakeJaws&) = delete;

    std::vector<JawsCall> calls() const;

private:
    void* _window = nullptr;
    unsigned long _registration = 0;
};

}  // namespace orlune::tests
