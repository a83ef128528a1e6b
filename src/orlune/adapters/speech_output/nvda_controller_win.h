// SPDX-License-Identifier: MIT
#pragma once

// The client of NVDA's controller interface: local RPC to the running NVDA of
// this session and desktop. Every call returns NVDA's status (0: done) or the
// RPC failure that took its place (no NVDA at the endpoint, NVDA quitting
// mid-call); none throws. Windows only; any thread.

#include <windows.h>

#include <string>

namespace orlune::adapters::windows {

// The controller's endpoint for this process: NvdaCtlr.<session>.<desktop>.
std::wstring nvda_controller_endpoint();

// True when NVDA answers at the endpoint.
bool nvda_running();
// Speaks the SSML document and returns once NVDA has spoken it or its speech
// was cancelled. Fails on an NVDA without speakSsml (before 2024.1).
unsigned long nvda_speak_ssml_and_wait(const std::wstring& ssml);
// Queues the text after NVDA's own speech and returns at once.
unsigned long nvda_speak_text(const std::wstring& text);
// Cancels all of NVDA's speech.
unsigned long nvda_cancel_speech();

}  // namespace orlune::adapters::windows
