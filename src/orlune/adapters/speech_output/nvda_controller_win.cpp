// SPDX-License-Identifier: MIT
// The controller client over the stubs widl makes from nvda_controller.idl,
// built with comm_status and fault_status on every return value (see
// widl_stubs.cmake), so that NdrClientCall2 catches the RPC failure instead
// of unwinding through C++ frames, which g++'s code cannot catch. Wine 8 then
// loses the status it caught (the call returns 0), so a vectored handler
// notes the RPC exception of this thread's call on its way to that catch.

#include "orlune/adapters/speech_output/nvda_controller_win.h"

#include <rpc.h>

#include <cstdlib>
#include <mutex>

extern "C" {
#include "nvda_controller.h"

// The stubs' allocator.
void* __RPC_USER MIDL_user_allocate(SIZE_T size) {
    return std::malloc(size);
}
void __RPC_USER MIDL_user_free(void* pointer) {
    std::free(pointer);
}
}

namespace orlune::adapters::windows {

namespace {

// The RPC exception raised during this thread's call, if any.
thread_local bool in_call = false;
thread_local DWORD raised = 0;

LONG CALLBACK note_rpc_exception(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    // RPC raises its Win32 status codes; anything else is not ours to note.
    if (in_call && code < 0x10000) {
        raised = code;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

std::once_flag bound;
bool binding_ok = false;

// One binding for the process: the endpoint never changes while it runs.
bool bind() {
    std::call_once(bound, [] {
        AddVectoredExceptionHandler(1, note_rpc_exception);
        std::wstring endpoint = nvda_controller_endpoint();
        RPC_WSTR text = nullptr;
        if (RpcStringBindingComposeW(
                nullptr, reinterpret_cast<RPC_WSTR>(const_cast<wchar_t*>(L"ncalrpc")), nullptr,
                reinterpret_cast<RPC_WSTR>(endpoint.data()), nullptr, &text) != RPC_S_OK) {
            return;
        }
        handle_t binding = nullptr;
        binding_ok = RpcBindingFromStringBindingW(text, &binding) == RPC_S_OK;
        RpcStringFreeW(&text);
        orlune_nvda_controller_binding = binding;
        orlune_nvda_controller2_binding = binding;
    });
    return binding_ok;
}

template <typename Call>
unsigned long call(Call procedure) {
    if (!bind()) {
        return RPC_S_INVALID_BINDING;
    }
    in_call = true;
    raised = 0;
    const error_status_t status = procedure();
    in_call = false;
    return status != 0 ? status : raised;
}

}  // namespace

std::wstring nvda_controller_endpoint() {
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    wchar_t desktop[256] = L"Default";
    DWORD needed = 0;
    HDESK own = GetThreadDesktop(GetCurrentThreadId());
    if (own == nullptr ||
        !GetUserObjectInformationW(own, UOI_NAME, desktop, sizeof(desktop), &needed)) {
        wcscpy_s(desktop, L"Default");
    }
    return L"NvdaCtlr." + std::to_wstring(session) + L"." + desktop;
}

bool nvda_running() {
    return call([] { return orlune_nvda_test_if_running(); }) == 0;
}

unsigned long nvda_speak_ssml_and_wait(const std::wstring& ssml) {
    return call([&] {
        return orlune_nvda_speak_ssml(ssml.c_str(), ORLUNE_NVDA_SYMBOLS_UNCHANGED,
                                      ORLUNE_NVDA_PRIORITY_NORMAL, 0);
    });
}

unsigned long nvda_speak_text(const std::wstring& text) {
    return call([&] { return orlune_nvda_speak_text(text.c_str()); });
}

unsigned long nvda_cancel_speech() {
    return call([] { return orlune_nvda_cancel_speech(); });
}

}  // namespace orlune::adapters::windows
