// SPDX-License-Identifier: MIT
#pragma once

// What a whole session against the real Speech Dispatcher of the test's
// wrapper (tests/support/run_speechd*.sh) needs around it: settings in a
// throw-away folder, a credential store in memory, the test's stand-in for the
// UI thread, and a setup with the platform's speech library, a reader that
// never delivers (the test puts chat in the session's queue itself) and quick
// worker turns.

#include <chrono>
#include <memory>
#include <string>

#include "orlune/adapters/speech_output/platform_speech_output_library.h"
#include "orlune/session/session.h"
#include "session/session_fakes.h"
#include "speech/settings_test_support.h"

namespace orlune::session::testing {

struct SpeechdSessionParts {
    speech::testing::SettingsFolder folder;
    speech::testing::MemoryCredentialStore store;
    PostedWork posted;

    // A fresh setup; the test sets what its case is about (a clock, line
    // selection, speech timings) before it builds the session.
    SessionSetup setup() {
        using namespace std::chrono_literals;
        SessionSetup setup;
        setup.reader_factory = [](const chat_client::StreamLink&) {
            return std::make_shared<IdleReader>();
        };
        setup.worker_timings.poll_interval = 5ms;
        setup.worker_timings.stop_wait_step = 5ms;
        setup.speaker_environment.credentials = &store;
        setup.speaker_environment.library = adapters::make_platform_speech_output_library();
        // Only the speech library speaks here: the audio player gets no timer.
        setup.audio_player.make_timer = [](std::function<void()>) {
            return std::unique_ptr<audio::OneShotTimer>();
        };
        setup.audio_player.post_to_ui = posted.poster();
        setup.post_to_ui = posted.poster();
        return setup;
    }
};

}  // namespace orlune::session::testing
