// SPDX-License-Identifier: MIT
#include "main_window_support.h"

#include <wx/app.h>
#include <wx/utils.h>

#include <memory>
#include <thread>

namespace orlune::gui {

// Drives the toolkit's event loop from test code, in several passes so that work posted by one can
// run in the next, and supplies a reader that blocks its caller until another thread calls
// terminate().
void pump() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

bool pump_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // Tested once more at the deadline, so a condition that has just become true still
            // counts.
            return condition();
        }
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void click(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

bool WaitingReader::is_alive() {
    std::lock_guard lock(_mutex);
    return !_ended;
}

chat_client::ChatBatch WaitingReader::get() {
    std::unique_lock lock(_mutex);
    // Waiting on the flag covers false wake-ups and a terminate() that came before get(), which
    // then returns at once.
    _ended_changed.wait(lock, [this] { return _ended; });
    return {};
}

void WaitingReader::terminate() {
    std::lock_guard lock(_mutex);
    _ended = true;
    _ended_changed.notify_all();
}

chat_client::LiveChatReaderFactory waiting_reader_factory() {
    return [](const chat_client::StreamLink&) { return std::make_shared<WaitingReader>(); };
}

}  // namespace orlune::gui
