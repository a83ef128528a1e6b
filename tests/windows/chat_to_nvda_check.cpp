// SPDX-License-Identifier: MIT
// The Windows program reading a chat into NVDA from the background, under
// Wine: serves a fake NVDA, waits for Orlune's window, starts reading the
// given link, then gives the focus to a window of its own, as a user who
// goes back to the browser does. Each chat line must reach NVDA once, in
// order, within 2 s of its line in the Activity Log; Stop pressed while NVDA
// says a line must cancel it. Closes Orlune at the end.
//   chat_to_nvda_check.exe LINK LINE...
// Exit status 0 when every check passed; each failure is printed.

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "orlune/adapters/speech_output/nvda_controller_win.h"
#include "windows/fake_nvda.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int failures = 0;

void check(bool passed, const std::string& what) {
    if (!passed) {
        ++failures;
        std::printf("FAIL: %s\n", what.c_str());
    } else {
        std::printf("ok: %s\n", what.c_str());
    }
    std::fflush(stdout);
}

// A window's text, asked with a time limit: a hung program holds no check.
std::wstring text_of(HWND window) {
    DWORD_PTR length = 0;
    if (SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length) == 0) {
        return {};
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                            SMTO_ABORTIFHUNG, 2000, &copied) == 0) {
        return {};
    }
    text.resize(copied);
    return text;
}

struct Controls {
    HWND link = nullptr;
    HWND start = nullptr;
    HWND stop = nullptr;
    HWND log = nullptr;
};

Controls controls_of(HWND frame) {
    Controls found;
    EnumChildWindows(
        frame,
        [](HWND child, LPARAM data) -> BOOL {
            auto* controls = reinterpret_cast<Controls*>(data);
            wchar_t kind[64] = {};
            GetClassNameW(child, kind, 64);
            const std::wstring name = kind;
            if (name == L"Edit" && controls->link == nullptr) {
                controls->link = child;
            } else if (name == L"Button" && text_of(child) == L"Start") {
                controls->start = child;
            } else if (name == L"Button" && text_of(child) == L"Stop") {
                controls->stop = child;
            } else if (name.rfind(L"RichEdit", 0) == 0 || name.rfind(L"RICHEDIT", 0) == 0) {
                controls->log = child;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

template <typename Condition>
bool wait_until(Condition condition, Clock::duration limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (condition()) {
            return true;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

HWND other_window() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"OrluneTestBrowser";
    RegisterClassW(&window_class);
    HWND window = CreateWindowExW(0, window_class.lpszClassName, L"Browser", WS_OVERLAPPEDWINDOW, 0,
                                  0, 400, 300, nullptr, nullptr, window_class.hInstance, nullptr);
    ShowWindow(window, SW_SHOW);
    return window;
}

}  // namespace

// The chat lines NVDA was given, without the run's own state lines ("Reading
// the chat of ..."), which go the same way ahead of the chat.
std::vector<orlune::tests::NvdaCall> chat_spoken(const orlune::tests::FakeNvda& nvda) {
    std::vector<orlune::tests::NvdaCall> chat;
    for (orlune::tests::NvdaCall& call : nvda.calls_of("speakSsml")) {
        if (!call.text.starts_with(L"<speak>Reading the chat of ")) {
            chat.push_back(std::move(call));
        }
    }
    return chat;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: chat_to_nvda_check LINK LINE...\n");
        return 2;
    }
    const std::wstring link = argv[1];
    std::vector<std::wstring> lines(argv + 2, argv + argc);

    orlune::tests::FakeNvda nvda(orlune::adapters::windows::nvda_controller_endpoint(), 300ms);
    HWND frame = nullptr;
    if (!wait_until([&] { return (frame = FindWindowW(nullptr, L"Orlune")) != nullptr; }, 60s)) {
        check(false, "Orlune's window appeared");
        return 1;
    }
    Controls controls;
    wait_until(
        [&] {
            controls = controls_of(frame);
            return controls.link && controls.start && controls.stop && controls.log;
        },
        10s);
    check(controls.link && controls.start && controls.stop && controls.log,
          "the link field, Start, Stop and the Activity Log were found");
    if (failures > 0) {
        return 1;
    }
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(controls.link, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(link.c_str()),
                        SMTO_ABORTIFHUNG, 5000, &answer);
    PostMessageW(controls.start, BM_CLICK, 0, 0);

    // The user goes back to the browser.
    HWND browser = other_window();
    SetForegroundWindow(browser);
    wait_until([&] { return GetForegroundWindow() == browser; }, 5s);
    check(GetForegroundWindow() == browser, "another window has the focus");

    // Each line: its time in the log, then its time at NVDA.
    std::vector<Clock::time_point> logged(lines.size());
    std::vector<Clock::time_point> heard(lines.size());
    std::vector<bool> seen_logged(lines.size()), seen_heard(lines.size());
    const auto deadline = Clock::now() + 60s;
    std::size_t last = lines.size() - 1;
    while (Clock::now() < deadline) {
        const std::wstring log = text_of(controls.log);
        const auto spoken = chat_spoken(nvda);
        for (std::size_t index = 0; index < lines.size(); ++index) {
            if (!seen_logged[index] && log.find(lines[index]) != std::wstring::npos) {
                seen_logged[index] = true;
                logged[index] = Clock::now();
            }
            if (!seen_heard[index] && spoken.size() > index) {
                seen_heard[index] = true;
                heard[index] = Clock::now();
            }
        }
        // The last line is held as a long one, to be cut by Stop.
        if (spoken.size() + 1 == lines.size()) {
            nvda.set_speaking_time(30s);
        }
        if (seen_heard[last] && seen_logged[last]) {
            break;
        }
        wait_until([] { return false; }, 20ms);
    }
    const auto spoken = chat_spoken(nvda);
    check(spoken.size() == lines.size(), "every line reached NVDA once (" +
                                             std::to_string(spoken.size()) + " of " +
                                             std::to_string(lines.size()) + ")");
    for (std::size_t index = 0; index < lines.size() && index < spoken.size(); ++index) {
        const std::wstring expected = L"<speak>" + lines[index] + L"</speak>";
        check(spoken[index].text == expected && !spoken[index].asynchronous,
              "line " + std::to_string(index + 1) + " reached NVDA in order, synchronously");
        if (seen_logged[index] && seen_heard[index]) {
            const auto lag =
                std::chrono::duration_cast<std::chrono::milliseconds>(heard[index] - logged[index]);
            std::printf("[ line %zu: logged to NVDA in %lld ms ]\n", index + 1,
                        static_cast<long long>(lag.count()));
            check(lag < 2s, "line " + std::to_string(index + 1) + " within 2 s of its log line");
        }
    }
    check(nvda.calls_of("speakText").empty(), "no second path: no speakText");
    check(nvda.calls_of("cancelSpeech").empty(), "nothing cancelled before Stop");

    // Stop while NVDA says the last line.
    // Posted: a program that hung or died must not hold the check.
    PostMessageW(controls.stop, BM_CLICK, 0, 0);
    check(nvda.wait_for_calls("cancelSpeech", 1, 2s), "Stop cancelled NVDA's line within 2 s");

    PostMessageW(frame, WM_CLOSE, 0, 0);
    DestroyWindow(browser);
    return failures == 0 ? 0 : 1;
}
