// A copy of the start program whose live-chat reader never returns: it starts
// a run, waits until the worker is inside the reader, closes the window and
// ends the way the start program does. Used by program_exit_test.

#include <wx/timer.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "orlune/gui/run.h"

namespace {

std::atomic<bool> reader_entered{false};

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
    options.frame.reader_factory = [](const std::string&) {
        return std::make_shared<StuckReader>();
    };
    options.after_show = [](orlune::gui::MainFrame& frame) {
        frame.url_ctrl->ChangeValue("AbCdEfGhI_-");
        wxCommandEvent click(wxEVT_BUTTON, frame.start_button->GetId());
        click.SetEventObject(frame.start_button);
        frame.start_button->ProcessWindowEvent(click);
        auto* poll = new wxTimer(&frame);
        frame.Bind(
            wxEVT_TIMER,
            [&frame, poll](wxTimerEvent&) {
                if (reader_entered) {
                    poll->Stop();
                    std::printf("reader entered\n");
                    std::fflush(stdout);
                    frame.Close();
                }
            },
            poll->GetId());
        poll->Start(10);
    };
    orlune::gui::exit_process(orlune::gui::run(argc, argv, std::move(options)));
}
