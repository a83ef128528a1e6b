// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

#include <filesystem>
#include <memory>

#include "gui/audio_player/wx_test_support.h"
#include "orlune/adapters/sound_output/sdl_sound_output.h"
#include "orlune/gui/audio_player/wx_playback_parts.h"

namespace orlune::test {

// `done` is tested before the deadline, so a condition that already holds succeeds without
// dispatching anything. Needs an active event loop, which main provides around the tests.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        // The short wait returns even without events, so the condition and the deadline are looked
        // at again.
        loop->DispatchTimeout(2);
        wxTheApp->ProcessPendingEvents();
    }
    return true;
}

void pump_for(std::chrono::milliseconds duration) {
    pump_until([] { return false; }, duration);
}

audio::AudioPlayerComponents toolkit_parts() {
    return gui::wx_audio_player_components(nullptr);
}

std::shared_ptr<audio::SoundOutput> shared_sound_output() {
    // Opened once and kept for the process; a null result is kept too, so a failed opening is not
    // retried.
    static const std::shared_ptr<audio::SoundOutput> output =
        adapters::sound_output::open_sdl_sound_output();
    return output;
}

}  // namespace orlune::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::filesystem::create_directories(std::filesystem::temp_directory_path());
    // Set before wxEntryStart, which then uses this instance.
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        return 2;
    }
    // Toolkit messages go to the error output, never to a modal box.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    int result = 0;
    {
        // Scoped so that the loop is gone before the toolkit is cleaned up.
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        result = RUN_ALL_TESTS();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
