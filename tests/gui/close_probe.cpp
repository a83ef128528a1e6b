// SPDX-License-Identifier: MIT
// A copy of the start program whose live-chat reader never returns: it starts
// a run, waits until the worker is inside the reader, closes the window and
// ends the way the start program does, by returning from main. A static
// object reports, from its destructor, how long after the close the process
// reached its static destructors. Used by program_exit_test.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "orlune/gui/run.h"

namespace {

std::atomic<bool> reader_entered{false};

// Set when the window is asked to close; read by ExitReport's destructor.
std::chrono::steady_clock::time_point close_requested;

struct ExitReport {
    ~ExitReport() {
        if (close_requested == std::chrono::steady_clock::time_point{}) {
            return;
        }
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - close_requested);
        std::printf("static destructors ran %lld ms after the close\n",
                    static_cast<long long>(took.count()));
        std::fflush(stdout);
    }
} exit_report;

// Stuck in get() for good, as a reader blocked on a dead connection is;
// terminate() cannot free it.
class StuckReader : public orlune::chat_client::LiveChatReader {
public:
    bool is_alive() override { return true; }
    orlune::chat_client::ChatBatch get() override {
        reader_entered = true;
        std::unique_lock lock(_mutex);
        _never.wait(lock, [] { return false; });
        return {};
    }
    void terminate() override {}

private:
    std::mutex _mutex;
    std::condition_variable _never;
};

}  // namespace

int main(int argc, char** argv) {
    orlune::gui::RunOptions options;
    options.frame.reader_factory = [](const orlune::chat_client::StreamLink&) {
        return std::make_shared<StuckReader>();
    };
    options.after_show = [](orlune::gui::MainFrame& frame) {
        frame.url_ctrl->ChangeValue("AbCdEfGhI_-");
        wxCommandEvent click(wxEVT_BUTTON, frame.start_button->GetId());
        click.SetEventObject(frame.start_button);
        frame.start_button->ProcessWindowEvent(click);
        // Idle events, not a timer: nothing is left for the probe to free.
        frame.Bind(wxEVT_IDLE, [&frame, closing = false](wxIdleEvent& event) mutable {
            if (closing) {
                return;
            }
            if (!reader_entered) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                event.RequestMore();
                return;
            }
            closing = true;
            std::printf("reader entered\n");
            std::fflush(stdout);
            close_requested = std::chrono::steady_clock::now();
            frame.Close();
        });
    };
    return orlune::gui::run(argc, argv, std::move(options));
}
