// SPDX-License-Identifier: MIT
#include "orlune/gui/run.h"

#include <wx/app.h>
#include <wx/init.h>

#include <iostream>
#include <thread>
#include <utility>

#include "orlune/reading/reading_settings_file.h"
#include "orlune/speech/speech_outputs.h"

namespace orlune::gui {

namespace {

constexpr const char* TOOLKIT_MISSING =
    "Orlune: the GUI toolkit (wxWidgets with GTK 3) is not installed or cannot start "
    "(is a display available?). Install the dependencies first with scripts/setup.sh, "
    "then start Orlune on a desktop.\n";

class OrluneApp : public wxApp {
public:
    explicit OrluneApp(RunOptions options) : _options(std::move(options)) {}

    // The saved speech settings are read on a thread of their own: the disk
    // and the credential store (a D-Bus service on Linux) may keep it
    // waiting, and the UI thread never waits. The window is made once they
    // are there, so it opens with them.
    bool OnInit() override {
        const speech::SpeakerEnvironment& environment = _options.speech.speaker_environment;
        speech::CredentialStore* credentials = environment.credentials != nullptr
                                                   ? environment.credentials
                                                   : _options.speech.credential_store.get();
        _reader = std::thread([this, credentials, files = environment.files,
                               bounds = speech::declared_bounds(environment.library.get())] {
            if (files == nullptr) {
                // What a save killed half-way left behind.
                speech::remove_stale_temporaries(speech::_settings_path());
                speech::remove_stale_temporaries(reading::reading_settings_path());
            }
            speech::SavedSpeechSettings saved =
                speech::read_saved_speech_settings(credentials, files, bounds);
            CallAfter(
                [this, saved = std::move(saved)]() mutable { _open_window(std::move(saved)); });
        });
        return true;
    }

    // wxWidgets ignores OnExit's result; the exit status is OnRun's.
    int OnRun() override {
        wxApp::OnRun();
        return 0;
    }

    int OnExit() override {
        if (_reader.joinable()) {
            _reader.join();
        }
        return wxApp::OnExit();
    }

private:
    void _open_window(speech::SavedSpeechSettings saved) {
        _reader.join();  // its last step was to post this call
        _options.speech.speaker_environment.saved = std::move(saved);
        // Standard output and error stay where they are.
        auto* frame = new MainFrame(std::move(_options.frame), std::move(_options.speech));
        frame->Show();
        if (_options.after_show) {
            _options.after_show(*frame);
        }
    }

    RunOptions _options;
    std::thread _reader;
};

}  // namespace

int run(int argc, char** argv, session::Adapters adapters, std::string start_link) {
    RunOptions options;
    options.frame.start_link = std::move(start_link);
    options.frame.last_link_store = session::file_last_link_store();
    // The window's speaker and its options dialog speak through this library.
    options.speech.speaker_environment.library = std::move(adapters.speech_output_library);
    options.frame.reader_factory = std::move(adapters.reader_factory);
    options.speech.credential_store = std::move(adapters.credential_store);
    options.speech.speaker_environment.connector = std::move(adapters.websocket_connector);
    options.speech.sound_output = std::move(adapters.sound_output);
    options.speech.system_sound = std::move(adapters.system_sound);
    options.frame.global_keys = std::move(adapters.global_keys);
    options.frame.stop_key = std::move(adapters.stop_key);
    return run(argc, argv, std::move(options));
}

int run(int argc, char** argv, RunOptions options) {
    wxApp::SetInstance(new OrluneApp(std::move(options)));
    if (!wxEntryStart(argc, argv)) {
        // wxEntryStart has already released what it set up.
        std::cerr << TOOLKIT_MISSING << std::flush;
        return 1;
    }
    int status = 1;
    if (wxTheApp->CallOnInit()) {
        status = wxTheApp->OnRun();
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    return status;
}

}  // namespace orlune::gui
