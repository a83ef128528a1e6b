// SPDX-License-Identifier: MIT
// The Windows stop key watcher under Wine: a lone Control tap typed into a
// window of this test is seen as a tap, Control used with another key is
// not, and the window still gets every key (the hooks take none).

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "orlune/adapters/screen_reader_keys/stop_key_watcher.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A window procedure is a plain function with no fixture to write to, so the keys go into a
// global. DispatchMessageW calls it on the test's own thread, and so no lock is needed.
std::vector<WPARAM> keys_received;

// Only the key code is kept, so a press and its release leave two equal entries. Each message
// still goes on to DefWindowProcW.
LRESULT CALLBACK record_keys(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_KEYDOWN || message == WM_KEYUP) {
        keys_received.push_back(w);
    }
    return DefWindowProcW(window, message, w, l);
}

// The function handed to the watcher only queues work under the mutex, and pump_until later runs
// that work on the test's thread. This lets the callbacks change the plain members taps and
// watching without a lock, but nothing changes unless the test keeps pumping.
class StopKeyWatcherOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = record_keys;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"OrluneKeyTarget";
        // The class is never unregistered, so in the second test this call fails because the name
        // is taken. The first registration still serves, which is why the result is not checked.
        RegisterClassW(&window_class);
        window = CreateWindowExW(0, window_class.lpszClassName, L"Target", WS_OVERLAPPEDWINDOW, 0,
                                 0, 300, 200, nullptr, nullptr, window_class.hInstance, nullptr);
        ShowWindow(window, SW_SHOW);
        // SendInput delivers keys to whichever window has the focus, so the window must be in
        // front and focused before a test types.
        SetForegroundWindow(window);
        SetFocus(window);
        keys_received.clear();

        orlune::reading::StopKeyCallbacks callbacks;
        callbacks.tapped = [this] { ++taps; };
        callbacks.watching = [this] { watching = true; };
        watcher = orlune::adapters::screen_reader_keys::make_stop_key_watcher(
            callbacks, [this](std::function<void()> work) {
                std::lock_guard lock(mutex);
                posted.push_back(std::move(work));
            });
        // A key typed before the hooks are in place would go unnoticed, so no test body starts
        // until the watching callback has been run.
        ASSERT_TRUE(pump_until([&] { return watching; }, 5s)) << "the hooks were not set";
    }
    void TearDown() override {
        // The watcher goes first, while the window and the queue its function writes to still
        // exist.
        watcher.reset();
        DestroyWindow(window);
    }

    // Runs the posted callbacks and this thread's messages until `done`.
    template <typename Condition>
    bool pump_until(Condition done, Clock::duration limit) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            std::deque<std::function<void()>> work;
            {
                // The queue is swapped out under the lock and run without it, so a job that posts
                // more work does not deadlock on the mutex.
                std::lock_guard lock(mutex);
                work.swap(posted);
            }
            for (auto& job : work) {
                job();
            }
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        // Looks once more in case the condition came true during the last sleep, or the limit was
        // so short that the loop never ran.
        return done();
    }

    static void type(std::initializer_list<std::pair<WORD, bool>> keys) {
        std::vector<INPUT> inputs;
        for (const auto& [key, down] : keys) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = key;
            input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
            inputs.push_back(input);
        }
        // One call puts the whole sequence in as a unit, so no other input can land between a
        // press and its release.
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    }

    HWND window = nullptr;
    std::mutex mutex;
    std::deque<std::function<void()>> posted;
    std::unique_ptr<orlune::reading::StopKeyWatcher> watcher;
    int taps = 0;
    bool watching = false;
};

TEST_F(StopKeyWatcherOnWindows, SeesALoneControlTapAndTakesNoKey) {
    type({{VK_CONTROL, true}, {VK_CONTROL, false}});
    EXPECT_TRUE(pump_until([&] { return taps == 1; }, 3s)) << "no tap seen";
    // Control as a modifier is no tap.
    type({{VK_CONTROL, true}, {'A', true}, {'A', false}, {VK_CONTROL, false}});
    // The lone tap gave 2 entries and Control+A gives 4, hence 6. Only once they have arrived does
    // an unchanged tap count mean anything.
    pump_until([&] { return keys_received.size() >= 6; }, 3s);
    EXPECT_EQ(taps, 1);
    // Every key reached the window as typed.
    const std::vector<WPARAM> expected = {VK_CONTROL, VK_CONTROL, VK_CONTROL, 'A', 'A', VK_CONTROL};
    EXPECT_EQ(keys_received, expected);
}

TEST_F(StopKeyWatcherOnWindows, ClosesPromptlyAndTellsNothingAfterwards) {
    const auto before = Clock::now();
    watcher->close();
    EXPECT_LT(Clock::now() - before, 2s);
    type({{VK_CONTROL, true}, {VK_CONTROL, false}});
    // The condition is never true, so this pumps for the full 300 ms and gives a late callback its
    // chance to run before the count is checked.
    pump_until([] { return false; }, 300ms);
    EXPECT_EQ(taps, 0);
}

}  // namespace
