// SPDX-License-Identifier: MIT
#include "windows/fake_nvda.h"

#include <rpc.h>
#include <windows.h>

#include <algorithm>
#include <stdexcept>

extern "C" {
#include "nvda_controller.h"
}

namespace orlune::tests {

namespace {

// The one fake of the process: RPC's server routines are plain functions.
struct State {
    // Guards every other field here. It is not recursive, so no function may call record() while
    // holding it.
    mutable std::mutex mutex;
    // Shared by wait_for_calls and a speaking speakSsml, which wait for different things; hence
    // notify_all, as notify_one could wake the wrong one.
    mutable std::condition_variable changed;
    std::vector<NvdaCall> calls;
    std::vector<NvdaRequest> requests;
    std::chrono::milliseconds speaking_time{50};
    // Only ever grows, even across fakes: speakSsml compares it with an earlier reading, so its
    // absolute value doesn't matter.
    std::uint64_t cancels = 0;
    bool quitting = false;
};

// Built on first use, which C++ makes safe even when RPC threads and the test arrive together.
State& state() {
    static State shared;
    return shared;
}

void record(NvdaCall call) {
    State& fake = state();
    std::lock_guard lock(fake.mutex);
    fake.calls.push_back(std::move(call));
    fake.changed.notify_all();
}

// The generated interfaces with their dispatch tables replaced by ours, which
// keep each request's bytes before handing it to the generated stub.
RPC_SERVER_INTERFACE recording_interface[2];
RPC_DISPATCH_TABLE recording_table[2];
// One slot per procedure of each interface. The second dimension must be at least the generated
// DispatchTableCount, because recording() fills that many slots.
RPC_DISPATCH_FUNCTION recording_functions[2][8];
const RPC_DISPATCH_TABLE* generated_table[2];

// A dispatch function receives nothing but the message, so the interface's index is compiled in as
// a template argument: index 0 is reported as interface 1, index 1 as interface 2.
template <int Interface>
void __RPC_STUB keep_request(PRPC_MESSAGE message) {
    NvdaRequest request;
    request.interface_number = Interface + 1;
    request.procedure = message->ProcNum;
    const auto* bytes = static_cast<const std::uint8_t*>(message->Buffer);
    // Copied before the generated stub runs, because the stub goes on to use the same message for
    // its reply.
    request.body.assign(bytes, bytes + message->BufferLength);
    {
        // The request is stored before its call is recorded, so once wait_for_calls has seen a
        // call, requests() holds its bytes too. The lock ends with this block because the stub
        // below runs a server routine that takes the same mutex.
        State& fake = state();
        std::lock_guard lock(fake.mutex);
        fake.requests.push_back(std::move(request));
    }
    generated_table[Interface]->DispatchTable[message->ProcNum](message);
}

// Copies the generated interface and its dispatch table and redirects only the copies, so the
// interface's identity and encoding stay as generated. The generated table is remembered for
// keep_request, and must be before the returned handle is registered.
template <int Interface>
RPC_IF_HANDLE recording(RPC_IF_HANDLE generated) {
    auto* original = static_cast<RPC_SERVER_INTERFACE*>(generated);
    generated_table[Interface] = original->DispatchTable;
    recording_interface[Interface] = *original;
    const unsigned count = original->DispatchTable->DispatchTableCount;
    for (unsigned procedure = 0; procedure < count; ++procedure) {
        recording_functions[Interface][procedure] = keep_request<Interface>;
    }
    recording_table[Interface] = *original->DispatchTable;
    recording_table[Interface].DispatchTable = recording_functions[Interface];
    recording_interface[Interface].DispatchTable = &recording_table[Interface];
    return &recording_interface[Interface];
}

}  // namespace

// For "hi" the count is 3 with the terminator, giving 03 00 00 00, 00 00 00 00, 03 00 00 00, then
// 68 00 69 00 00 00: 18 bytes in all.
std::vector<std::uint8_t> ndr_wide_string(const std::wstring& text) {
    std::vector<std::uint8_t> bytes;
    auto put32 = [&](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    const auto units = static_cast<std::uint32_t>(text.size() + 1);
    put32(units);
    put32(0);
    put32(units);
    for (wchar_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

FakeNvda::FakeNvda(const std::wstring& endpoint, std::chrono::milliseconds speaking_time) {
    {
        // Reset before the interfaces are registered, so no call to this fake is wiped. Were
        // `quitting` left true by an earlier fake, each synchronous speakSsml would fail at once.
        State& fake = state();
        std::lock_guard lock(fake.mutex);
        fake.calls.clear();
        fake.requests.clear();
        fake.speaking_time = speaking_time;
        fake.quitting = false;
    }
    // Static, so the tables are built once per process and later fakes register the same copies.
    static RPC_IF_HANDLE first = recording<0>(fake_OrluneNvdaController_v1_0_s_ifspec);
    static RPC_IF_HANDLE second = recording<1>(fake_OrluneNvdaController2_v1_0_s_ifspec);
    std::wstring name = endpoint;
    const RPC_STATUS used = RpcServerUseProtseqEpW(
        reinterpret_cast<RPC_WSTR>(const_cast<wchar_t*>(L"ncalrpc")),
        RPC_C_PROTSEQ_MAX_REQS_DEFAULT, reinterpret_cast<RPC_WSTR>(name.data()), nullptr);
    // A duplicate endpoint is expected from the second fake on the same name: stop() unregisters
    // the interfaces, but the endpoint stays with the process.
    if (used != RPC_S_OK && used != RPC_S_DUPLICATE_ENDPOINT) {
        throw std::runtime_error("the fake NVDA's endpoint could not be used");
    }
    for (RPC_IF_HANDLE interface_handle : {first, second}) {
        // RPC_IF_AUTOLISTEN makes the interface take calls as soon as it is registered, with no
        // RpcServerListen.
        if (RpcServerRegisterIfEx(interface_handle, nullptr, nullptr, RPC_IF_AUTOLISTEN,
                                  RPC_C_LISTEN_MAX_CALLS_DEFAULT, nullptr) != RPC_S_OK) {
            throw std::runtime_error("the fake NVDA's interface could not be registered");
        }
    }
    _serving = true;
}

FakeNvda::~FakeNvda() {
    stop();
}

// Can be called more than once: after an explicit stop() the destructor's call returns at the
// `_serving` check.
void FakeNvda::stop() {
    if (!_serving) {
        return;
    }
    _serving = false;
    {
        // A line being said ends with NVDA: its call fails.
        std::lock_guard lock(state().mutex);
        state().quitting = true;
        state().changed.notify_all();
    }
    RpcServerUnregisterIf(&recording_interface[0], nullptr, FALSE);
    RpcServerUnregisterIf(&recording_interface[1], nullptr, FALSE);
}

std::vector<NvdaCall> FakeNvda::calls() const {
    std::lock_guard lock(state().mutex);
    return state().calls;
}

std::vector<NvdaRequest> FakeNvda::requests() const {
    std::lock_guard lock(state().mutex);
    return state().requests;
}

// Filters the copy that calls() returns, so the mutex is not held during the search.
std::vector<NvdaCall> FakeNvda::calls_of(const std::string& procedure) const {
    std::vector<NvdaCall> found;
    for (const NvdaCall& call : calls()) {
        if (call.procedure == procedure) {
            found.push_back(call);
        }
    }
    return found;
}

// Counts from the fake's construction, not from this call: to wait for a second speakText, pass 2.
// Returns true at once if enough calls are already there, and false if the time runs out first.
bool FakeNvda::wait_for_calls(const std::string& procedure, std::size_t count,
                              std::chrono::milliseconds wait) const {
    std::unique_lock lock(state().mutex);
    return state().changed.wait_for(lock, wait, [&] {
        return static_cast<std::size_t>(std::count_if(
                   state().calls.begin(), state().calls.end(),
                   [&](const NvdaCall& call) { return call.procedure == procedure; })) >= count;
    });
}

// speakSsml copies the time when it starts, so a line already being said keeps its old length.
void FakeNvda::set_speaking_time(std::chrono::milliseconds speaking_time) {
    std::lock_guard lock(state().mutex);
    state().speaking_time = speaking_time;
}

}  // namespace orlune::tests

using orlune::tests::NvdaCall;

extern "C" {

error_status_t __cdecl fake_orlune_nvda_test_if_running(void) {
    orlune::tests::record({"testIfRunning", {}});
    return 0;
}

error_status_t __cdecl fake_orlune_nvda_speak_text(const wchar_t* text) {
    orlune::tests::record({"speakText", text});
    return 0;
}

error_status_t __cdecl fake_orlune_nvda_cancel_speech(void) {
    auto& fake = orlune::tests::state();
    {
        // Counted before record() notifies, so a speakSsml woken by that notification already sees
        // the change. The lock is released first because record() takes it again.
        std::lock_guard lock(fake.mutex);
        ++fake.cancels;
    }
    orlune::tests::record({"cancelSpeech", {}});
    return 0;
}

error_status_t __cdecl fake_orlune_nvda_braille_message(const wchar_t* message) {
    orlune::tests::record({"brailleMessage", message});
    return 0;
}

error_status_t __cdecl fake_orlune_nvda_get_process_id(unsigned long* pid) {
    orlune::tests::record({"getProcessId", {}});
    *pid = GetCurrentProcessId();
    return 0;
}

error_status_t __cdecl fake_orlune_nvda_speak_ssml(const wchar_t* ssml,
                                                   orlune_nvda_symbol_level symbol_level,
                                                   orlune_nvda_priority priority,
                                                   boolean asynchronous) {
    auto& fake = orlune::tests::state();
    std::uint64_t cancels = 0;
    std::chrono::milliseconds speaking{};
    {
        std::lock_guard lock(fake.mutex);
        // Read before the call is recorded, since a test may cancel as soon as it sees the record.
        // If 4 is read here and a cancel makes it 5 before the wait begins, the wait's condition
        // already holds and the cancel isn't lost.
        cancels = fake.cancels;
        speaking = fake.speaking_time;
    }
    orlune::tests::record({"speakSsml", ssml, static_cast<long>(symbol_level),
                           static_cast<long>(priority), asynchronous != 0});
    if (!asynchronous) {
        std::unique_lock lock(fake.mutex);
        // A full speaking time and a cancel both end in success, so the wait's result is ignored;
        // only quitting turns into a failed call.
        fake.changed.wait_for(lock, speaking,
                              [&] { return fake.cancels != cancels || fake.quitting; });
        if (fake.quitting) {
            return RPC_S_CALL_FAILED;
        }
    }
    return 0;
}
}
