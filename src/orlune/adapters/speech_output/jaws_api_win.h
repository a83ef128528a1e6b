// SPDX-License-Identifier: MIT
#pragma once

// JAWS's COM automation object (ProgID FreedomSci.JawsApi), reached through
// IDispatch: SayString speaks in JAWS's own voice, StopSpeech silences it.
// Windows only; made, used and destroyed on one thread, which has COM.

#include <oaidl.h>
#include <windows.h>

#include <string>

namespace orlune::adapters::windows {

// True while a JAWS runs (its window of class JFWUI2) and its automation
// object is registered.
bool jaws_running();

class JawsApi {
public:
    JawsApi() = default;
    ~JawsApi();
    JawsApi(const JawsApi&) = delete;
    JawsApi& operator=(const JawsApi&) = delete;

    // Queues the text after JAWS's own speech (flush false). Throws when the
    // object cannot be made or refuses the call.
    void say(const std::wstring& text);
    // Stops JAWS's speech; nothing when the object was never made.
    void stop();

private:
    IDispatch* object();
    void invoke(const wchar_t* name, DISPPARAMS& arguments);

    IDispatch* _object = nullptr;
};

}  // namespace orlune::adapters::windows
