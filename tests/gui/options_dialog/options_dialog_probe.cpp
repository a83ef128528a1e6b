// SPDX-License-Identifier: MIT
// Shows the options dialog modally over a scriptable speech output library that offers SAPI5,
// for the AT-SPI test to read as a screen reader would. The stored engine is SAPI5, so the
// SAPI5 panel is shown and the remote panel hidden. It ends itself after a minute in case
// nobody ends it.

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <memory>

#include "orlune/gui/options_dialog/options_dialog.h"
#include "speech/fake_speech_output_library.h"

namespace {

class ProbeApp : public wxApp {
public:
    bool OnInit() override {
        _library = std::make_unique<orlune::speech::testing::FakeLibrary>();
        _library->script().voices = {"Alice", "Bob Voice"};
        _library->script().devices = {{"Speakers"}, {"Headphones"}};
        // A declared range differs from the slider's initial one: the description must follow.
        _library->script().bounds.min_rate = -5;
        _library->script().bounds.max_rate = 50;

        auto* frame = new wxFrame(nullptr, wxID_ANY, "Orlune");
        frame->Show();
        _deadline.Bind(wxEVT_TIMER, [](wxTimerEvent&) { std::exit(2); });
        _deadline.StartOnce(60000);
        CallAfter([this, frame] {
            orlune::speech::SpeechSettings settings;
            settings.engine = orlune::speech::Engine::sapi5;
            settings.zavro_uri = "ws://bob:secret@host:7774";
            orlune::gui::SpeechOptionsDialog dialog(
                frame, settings,
                orlune::gui::make_speech_options_services(_library->fake, nullptr));
            dialog.ShowModal();
            frame->Destroy();
        });
        return true;
    }

private:
    std::unique_ptr<orlune::speech::testing::FakeLibrary> _library;
    wxTimer _deadline;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(ProbeApp);

int main(int argc, char** argv) {
    return wxEntry(argc, argv);
}
