// SPDX-License-Identifier: MIT
// The main window's Options action: the dialog opens only while the window is
// idle, starts from the speaker's settings, and an OK applies the new settings
// at once (speaker, settings file, password entry, audio device) and ends any
// remote session; Cancel changes nothing. The speech output library (with
// SAPI5), the remote service and the sound output are fakes at their seams;
// the window, the dialog, the speaker and the audio player are real.

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/wav_builder.h"
#include "gui/options_dialog/dialog_fixture.h"
#include "main_window_support.h"
#include "orlune/audio/sound_output.h"
#include "orlune/gui/main_frame.h"
#include "orlune/gui/options_dialog/options_dialog.h"
#include "orlune/gui/text/wx_text.h"
#include "orlune/speech/speech_settings.h"
#include "speech/fake_speech_output_library.h"
#include "speech/scripted_zavro_service.h"
#include "speech/settings_test_support.h"

namespace orlune::gui {
namespace {

using Access = MainFrameTestAccess;
using namespace std::chrono_literals;

// Bare eleven-character id that start() types into the URL field; it must be one the window
// accepts, or no worker starts and the tests that wait for a running window fail.
constexpr const char* VALID_ID = "AbCdEfGhI_-";
// Names a user but no password, so a password seen later in the address the service receives can
// come only from the credential store.
constexpr const char* REMOTE_URI = "ws://reader@127.0.0.1:9/tts";

// An in-memory sound output that records every device choice; its streams
// sound until they are freed.
class HoldingSoundOutput final : public audio::SoundOutput {
public:
    // The order fixes the numbers the tests expect from set_device(): positions count from one
    // here, so "Speakers" is 1 and "USB Headset" is 2.
    std::vector<std::string> device_names() override { return {"Speakers", "USB Headset"}; }
    void set_device(std::size_t position) override {
        std::lock_guard lock(_mutex);
        _positions.push_back(position);
    }
    // The sound bytes are ignored. Each stream keeps a reference to this object's counter, so the
    // output has to outlive the streams it hands out.
    std::unique_ptr<audio::SoundStream> make_stream(const std::uint8_t*, std::size_t) override {
        return std::make_unique<Stream>(_sounding);
    }
    void suspend() noexcept override {}

    std::vector<std::size_t> positions() {
        // Returns a copy made under the lock, so a test can call size() or back() on it while
        // another thread sets a device.
        std::lock_guard lock(_mutex);
        return _positions;
    }
    int sounding() const { return _sounding.load(); }

private:
    class Stream final : public audio::SoundStream {
    public:
        explicit Stream(std::atomic<int>& sounding) : _sounding(sounding) {}
        ~Stream() override {
            // A stream that was made but not played added nothing to the count, so it must take
            // nothing away; otherwise sounding() could drop below zero.
            if (_playing) {
                --_sounding;
            }
        }
        void play() override {
            _playing = true;
            // Adds one per call while the destructor takes away one, so the count is right for a
            // stream that is played once.
            ++_sounding;
        }
        // A clip therefore does not end by itself. When sounding() falls from 1 to 0, the stream
        // was freed, which is how the tests see that a clip was stopped.
        bool is_playing() override { return true; }
        bool is_paused() override { return false; }

    private:
        std::atomic<int>& _sounding;
        bool _playing = false;
    };

    // Guards _positions alone; the counter is atomic instead, because the streams change it
    // without access to this lock.
    std::mutex _mutex;
    std::vector<std::size_t> _positions;
    std::atomic<int> _sounding{0};
};

// Runs `script` inside the options dialog's modal loop each time it opens
// (after the dialog's own posted focus move) and answers every message box
// with OK. A script that leaves the dialog open ends it with Cancel.
class OptionsScript : public wxModalDialogHook {
public:
    // May stay empty: the dialog then opens, is counted and is ended with Cancel.
    std::function<void(SpeechOptionsDialog&)> script;
    // Counts options dialogs; message boxes go to `boxes` instead.
    int opened = 0;
    std::vector<std::string> boxes;
    // What the dialog showed when it opened.
    speech::SpeechSettings shown;

    // Registration lasts as long as this object. Create it before the action that opens the
    // dialog, or the modal loop has nothing to end it and the test hangs.
    OptionsScript() { Register(); }
    ~OptionsScript() override { Unregister(); }

protected:
    // The toolkit calls this before a modal dialog is shown. wxID_NONE lets the dialog open
    // normally; any other value becomes the result of ShowModal() without showing it.
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            boxes.push_back(from_wx(box->GetMessage()));
            return wxID_OK;
        }
        auto* options = dynamic_cast<SpeechOptionsDialog*>(dialog);
        if (options == nullptr) {
            return wxID_NONE;
        }
        ++opened;
        // Read before the script runs, so it holds what the window passed in and none of the
        // script's edits.
        shown = options->get_settings();
        // Posted rather than called here, because the modal loop has not started yet and
        // EndModal() would have no loop to end. The dialog's event handling runs it once the loop
        // is turning.
        options->CallAfter([this, options] {
            if (script) {
                script(*options);
            }
            // After an accepted OK the dialog is no longer modal and must not be ended twice. If
            // OK was refused, or the script pressed nothing, Cancel keeps the test from waiting
            // forever.
            if (options->IsModal()) {
                options->EndModal(wxID_CANCEL);
            }
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

// Picks an item as a user would. SetSelection() sends no event, so the selection event is built
// and sent by hand; without it the dialog would not react to the new choice.
void choose(wxChoice* combo, const wxString& item) {
    const int position = combo->FindString(item, true);
    // A failed ASSERT leaves this helper but not the script that called it, so the script's later
    // steps still run after the failure is recorded.
    ASSERT_NE(position, wxNOT_FOUND) << item;
    combo->SetSelection(position);
    wxCommandEvent event(read_only_choice_selected_event(), combo->GetId());
    event.SetEventObject(combo);
    event.SetInt(position);
    combo->GetEventHandler()->ProcessEvent(event);
}

// Presses the dialog's OK or Cancel button as the toolkit does.
void press(SpeechOptionsDialog& dialog, int id) {
    wxWindow* button = dialog.FindWindow(id);
    ASSERT_NE(button, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    // Command events travel up from the button through its parents, so a handler bound on the
    // dialog is reached as well as one on the button.
    button->GetEventHandler()->ProcessEvent(event);
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// Builds a real main window over fakes that the tests can inspect. The callbacks made in open()
// capture the fixture or share its objects, so the window must be closed in TearDown(), while the
// members still exist.
class OptionsActionTest : public ::testing::Test {
protected:
    void open(const speech::SpeechSettings& saved,
              chat_client::LiveChatReaderFactory reader = waiting_reader_factory()) {
        // Written before the window is built, because `saved` reaches the window through this file
        // alone.
        settings.write(speech::format_settings_file(saved));
        SpeechSetup speech;
        speech.speaker_environment.library = library.fake;
        speech.speaker_environment.connector = service->connector();
        // Short delays keep reconnecting and stopping within the time the tests are ready to wait.
        speech.speaker_environment.zavro_timings.reconnect_delay = 50ms;
        speech.speaker_environment.zavro_timings.receive_turn = 50ms;
        speech.speaker_environment.zavro_timings.stop_poll = 5ms;
        speech.credential_store = credentials;
        // Captures its own shared pointer, so the player's output is the very object whose
        // positions() and sounding() the tests read.
        speech.audio_player_components = [sound = sound] {
            audio::AudioPlayerComponents parts;
            parts.sound_output = sound;
            return parts;
        };
        SpeechOptionsServices services;
        // The dialog's services and the speaker use the same fake library, so a voice chosen in
        // the dialog is one the speaker can create.
        services.engine_choices = [this] {
            return speech::available_engine_choices(library.get());
        };
        services.create_output = [this](const speech::SpeechSettings& s) {
            return speech::create_output(library.get(), s, true);
        };
        services.load_sapi5_state = [this](const speech::SpeechSettings& s) {
            return speech::load_sapi5_state(library.get(), s);
        };
        services.sound_output_device_names = [sound = sound] {
            return std::optional<std::vector<std::string>>(sound->device_names());
        };
        services.validate_zavro_uri = [](std::string_view uri) {
            return zavro_client::validate_zavro_uri(uri);
        };
        speech.options_services = std::move(services);
        chat_client::ChatWorkerTimings timings;
        timings.poll_interval = 10ms;
        timings.reconnect_delay = 50ms;
        timings.stop_wait_step = 5ms;
        // Not deleted by the fixture: a wx top-level window is destroyed by the toolkit after it
        // is closed.
        frame = new MainFrame({std::move(reader), timings, {}}, std::move(speech));
        frame->Show();
        pump();
    }

    void TearDown() override {
        // Null when a test closed the window itself or failed before opening one.
        if (frame != nullptr) {
            // `true` means the window cannot veto the close. Destruction is finished from the
            // event loop, hence the pump that follows.
            frame->Close(true);
            pump();
        }
    }

    // The dialog opens from a call the click posts; the pump runs it.
    void press_options() {
        click(frame->options_button);
        pump();
    }

    void start() {
        // ChangeValue() sets the text without sending a text event.
        frame->url_ctrl->ChangeValue(VALID_ID);
        click(frame->start_button);
    }

    // The worker ends by itself (no live-chat reader), so the window is idle
    // while the remote session stays connected with its voices in the chooser,
    // and one clip sounds.
    void idle_with_remote_session_and_a_clip() {
        open(remote_settings(), {});
        start();
        // Start becomes available again once the window has noticed that the worker ended.
        ASSERT_TRUE(pump_until([this] { return frame->start_button->IsEnabled(); }));
        service->push_text(R"({"voices": ["Alice", "Bob"]})");
        ASSERT_TRUE(pump_until([this] { return frame->zavro_voice_combo->GetCount() == 2; }));
        Access::schedule_zavro_audio(*frame, "wav", test::labelled_wav("RIFF-held-clip"));
        ASSERT_TRUE(pump_until([this] { return sound->sounding() == 1; }));
        // Both states are confirmed here, so a test that later finds the panel hidden or the
        // session gone knows that its own action caused it.
        ASSERT_TRUE(frame->zavro_voice_panel->IsShown());
        ASSERT_TRUE(Access::speaker(*frame).zavro_session_active());
    }

    static speech::SpeechSettings remote_settings() {
        speech::SpeechSettings s;
        s.engine = speech::Engine::zavro;
        s.zavro_uri = REMOTE_URI;
        s.zavro_voice = "Bob";
        return s;
    }

    bool options_has_focus() { return gui::testing::is_focus_of_window(*frame->options_button); }

    speech::testing::SettingsFolder settings;
    speech::testing::FakeLibrary library;
    // Shared with the window's speech setup, so a test can read back what the dialog's OK stored.
    std::shared_ptr<speech::testing::MemoryCredentialStore> credentials =
        std::make_shared<speech::testing::MemoryCredentialStore>();
    std::shared_ptr<speech::testing::ScriptedZavroService> service =
        std::make_shared<speech::testing::ScriptedZavroService>();
    std::shared_ptr<HoldingSoundOutput> sound = std::make_shared<HoldingSoundOutput>();
    // Owned by the toolkit once created; reset to null after closing it early, or TearDown() would
    // use a destroyed window.
    MainFrame* frame = nullptr;
};

TEST_F(OptionsActionTest, OkWithSapi5AppliesTheVoiceValuesAndDeviceAtOnceAndSavesThem) {
    open(speech::SpeechSettings{});
    // Building the window may already have set a device, so the test looks for growth beyond this
    // count.
    const std::size_t devices_set_before = sound->positions().size();
    OptionsScript options;
    options.script = [](SpeechOptionsDialog& dialog) {
        // The engine comes first because choosing it loads the SAPI5 state; the voice is then
        // looked up in the filled list.
        choose(dialog.engine_combo, "SAPI5");
        choose(dialog.voice_combo, "Bob Voice");
        dialog.rate_ctrl->SetValue(3);
        dialog.volume_ctrl->SetValue(40);
        choose(dialog.output_device_combo, "USB Headset");
        press(dialog, wxID_OK);
    };
    press_options();

    ASSERT_EQ(options.opened, 1);
    EXPECT_EQ(options.shown.engine, speech::Engine::automatic);
    EXPECT_TRUE(options.boxes.empty());
    // Read without waiting: the new settings must be in effect when the dialog has closed, even
    // though the file follows later.
    const speech::SpeechSettings now = Access::speaker(*frame).settings();
    EXPECT_EQ(now.engine, speech::Engine::sapi5);
    EXPECT_EQ(now.voice, "Bob Voice");
    EXPECT_EQ(now.rate, 3);
    EXPECT_EQ(now.volume, 40);
    EXPECT_EQ(now.output_device, "USB Headset");
    // Saved on the session's background thread, a moment later.
    ASSERT_TRUE(pump_until([this] { return contains(settings.read(), R"("engine": "sapi5")"); }));
    const std::string file = settings.read();
    EXPECT_TRUE(contains(file, R"("engine": "sapi5")")) << file;
    EXPECT_TRUE(contains(file, R"("voice": "Bob Voice")")) << file;
    EXPECT_TRUE(contains(file, R"("output_device": "USB Headset")")) << file;
    // The next chat line is already spoken by a SAPI5 output (outputs are
    // called on the speaker's speech thread).
    ASSERT_TRUE(Access::speaker(*frame).wait_for_speech(std::chrono::seconds(5)));
    // Cleared only after the speech thread has gone quiet, so the log then holds the chat line's
    // call and nothing older.
    library.log().clear();
    chat_client::WorkerEvent line;
    line.kind = chat_client::WorkerEventKind::message;
    line.text = "12:00 Ann: hello";
    line.speak = true;
    Access::queue(*frame).put(line);
    // Drains the queue by hand, standing in for the window's timer, so the test does not depend on
    // when that fires.
    Access::tick(*frame);
    ASSERT_TRUE(Access::speaker(*frame).wait_for_speech(std::chrono::seconds(5)));
    ASSERT_EQ(library.log().size(), 1u);
    // Only the start and end of the entry are checked, which leaves the part after "sapi5#" free
    // to vary with the number of outputs made.
    EXPECT_TRUE(library.log()[0].starts_with("sapi5#")) << library.log()[0];
    EXPECT_TRUE(library.log()[0].ends_with(" speak 12:00 Ann: hello")) << library.log()[0];
    // The audio player sounds on the second listed device.
    ASSERT_GT(sound->positions().size(), devices_set_before);
    EXPECT_EQ(sound->positions().back(), 2u);
    EXPECT_TRUE(pump_until([this] { return options_has_focus(); }));
}

TEST_F(OptionsActionTest, OkWithTheRemoteEngineKeepsThePasswordInTheStoreAndTheNextStartUsesIt) {
    open(speech::SpeechSettings{});
    OptionsScript options;
    options.script = [](SpeechOptionsDialog& dialog) {
        choose(dialog.engine_combo, "ZAVRO");
        dialog.zavro_uri_ctrl->ChangeValue(REMOTE_URI);
        dialog.zavro_password_ctrl->ChangeValue("typed-pw");
        choose(dialog.output_device_combo, "Speakers");
        press(dialog, wxID_OK);
    };
    press_options();

    ASSERT_EQ(options.opened, 1);
    EXPECT_EQ(Access::speaker(*frame).settings().engine, speech::Engine::zavro);
    // The password entry is saved first, then the file.
    ASSERT_TRUE(pump_until([this] { return contains(settings.read(), "zavro_uri\": \"ws"); }));
    EXPECT_EQ(credentials->password, "typed-pw");
    const std::string file = settings.read();
    EXPECT_TRUE(contains(file, R"("zavro_uri": "ws://reader@127.0.0.1:9/tts")")) << file;
    EXPECT_FALSE(contains(file, "typed-pw"));
    EXPECT_EQ(sound->positions().back(), 1u);
    // No session until Start; then the chooser shows and the service is
    // reached with the password from the store.
    EXPECT_FALSE(Access::speaker(*frame).zavro_session_active());
    EXPECT_FALSE(frame->zavro_voice_panel->IsShown());
    start();
    EXPECT_TRUE(frame->zavro_voice_panel->IsShown());
    ASSERT_TRUE(pump_until([this] { return !service->uris().empty(); }));
    // The stored password is placed between user and host: "reader@" becomes "reader:typed-pw@".
    EXPECT_EQ(service->uris().front(), "ws://reader:typed-pw@127.0.0.1:9/tts");
    EXPECT_FALSE(contains(Access::log_text(*frame), "typed-pw"));
}

TEST_F(OptionsActionTest,
       OkEndsARunningRemoteSessionAndStopsTheClipOnlyWhenLeavingTheRemoteEngine) {
    struct Case {
        const char* engine;
        int sounding_after;
    };
    // One clip sounds before each OK. Choosing Auto frees its stream, 1 - 1 = 0; staying with
    // ZAVRO ends the session but lets the clip sound on, so the count stays 1.
    const Case cases[] = {{"Auto", 0}, {"ZAVRO", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        // Each round builds a new window on the same fakes.
        idle_with_remote_session_and_a_clip();
        OptionsScript options;
        options.script = [&c](SpeechOptionsDialog& dialog) {
            choose(dialog.engine_combo, c.engine);
            press(dialog, wxID_OK);
        };
        press_options();
        ASSERT_EQ(options.opened, 1);
        EXPECT_FALSE(Access::speaker(*frame).zavro_session_active());
        EXPECT_FALSE(Access::zavro_session_requested(*frame));
        EXPECT_FALSE(frame->zavro_voice_panel->IsShown());
        EXPECT_EQ(sound->sounding(), c.sounding_after);
        // A voice list that was still on its way is not shown.
        Access::schedule_zavro_voices(*frame, {"Alice"}, "Alice");
        pump();
        EXPECT_FALSE(frame->zavro_voice_panel->IsShown());
        EXPECT_EQ(frame->zavro_voice_combo->GetCount(), 0u);
        frame->Close(true);
        pump();
        frame = nullptr;
    }
}

TEST_F(OptionsActionTest, AnOkWhoseSaveFailsShowsTheSpeechErrorBoxAndKeepsTheChoice) {
    open(speech::SpeechSettings{});
    // A folder where the file goes: the save cannot replace it.
    std::filesystem::remove(settings.file());
    // The child folder makes the target non-empty, so it can neither be replaced by a file nor
    // removed as an empty folder.
    std::filesystem::create_directories(settings.file() / "inside");
    OptionsScript options;
    options.script = [](SpeechOptionsDialog& dialog) {
        choose(dialog.engine_combo, "SAPI5");
        press(dialog, wxID_OK);
    };
    press_options();

    ASSERT_EQ(options.opened, 1);
    EXPECT_EQ(Access::speaker(*frame).settings().engine, speech::Engine::sapi5);
    // The save fails on a background thread, so the box appears some time after the dialog has
    // closed.
    ASSERT_TRUE(pump_until([&] { return !options.boxes.empty(); }));
    ASSERT_EQ(options.boxes.size(), 1u);
    EXPECT_TRUE(options.boxes[0].starts_with("The speech settings could not be saved: "))
        << options.boxes[0];
    EXPECT_TRUE(options.boxes[0].ends_with(". They stay in effect until Orlune is closed."))
        << options.boxes[0];
    // Checked again after the box, because reporting the failure must not roll the choice back.
    EXPECT_EQ(Access::speaker(*frame).settings().engine, speech::Engine::sapi5);
    EXPECT_TRUE(pump_until([this] { return options_has_focus(); }));
}

TEST_F(OptionsActionTest, CancelChangesNothing) {
    // Starts with a live session, a filled chooser and a sounding clip, so that each of them could
    // be lost if Cancel applied anything.
    idle_with_remote_session_and_a_clip();
    const speech::SpeechSettings before = Access::speaker(*frame).settings();
    const std::string file_before = settings.read();
    const std::size_t devices_set_before = sound->positions().size();
    OptionsScript options;
    options.script = [](SpeechOptionsDialog& dialog) {
        choose(dialog.engine_combo, "SAPI5");
        choose(dialog.output_device_combo, "USB Headset");
        press(dialog, wxID_CANCEL);
    };
    press_options();

    ASSERT_EQ(options.opened, 1);
    EXPECT_EQ(options.shown.zavro_uri, REMOTE_URI);
    EXPECT_EQ(Access::speaker(*frame).settings(), before);
    EXPECT_EQ(settings.read(), file_before);
    // Compares the number of calls, so even setting the same device again would fail.
    EXPECT_EQ(sound->positions().size(), devices_set_before);
    EXPECT_TRUE(Access::speaker(*frame).zavro_session_active());
    EXPECT_TRUE(Access::zavro_session_requested(*frame));
    EXPECT_TRUE(frame->zavro_voice_panel->IsShown());
    EXPECT_EQ(frame->zavro_voice_combo->GetCount(), 2u);
    EXPECT_EQ(sound->sounding(), 1);
    EXPECT_TRUE(pump_until([this] { return options_has_focus(); }));
}

TEST_F(OptionsActionTest, OptionsIsDisabledAndRefusedWhileRunningAndWhileAStopIsPending) {
    open(speech::SpeechSettings{});
    OptionsScript options;
    start();
    EXPECT_FALSE(frame->options_button->IsEnabled());
    wxCommandEvent pressed(wxEVT_BUTTON, frame->options_button->GetId());
    // Called directly because a disabled button sends no clicks; this tests the handler's own
    // refusal.
    frame->on_options(pressed);
    pump();
    EXPECT_EQ(options.opened, 0);

    // Stop leaves the worker finishing: still refused until it has ended.
    click(frame->stop_button);
    // Confirms the state between the stop request and the worker's end, without which the next
    // refusal would prove nothing.
    ASSERT_TRUE(Access::stop_requested(*frame));
    frame->on_options(pressed);
    pump();
    EXPECT_EQ(options.opened, 0);

    ASSERT_TRUE(pump_until([this] { return frame->options_button->IsEnabled(); }));
    // Two presses before the dialog opens give one dialog.
    frame->on_options(pressed);
    frame->on_options(pressed);
    pump();
    // The count covers the whole test, so it also shows that the refused presses were not kept and
    // opened later.
    EXPECT_EQ(options.opened, 1);
}

}  // namespace
}  // namespace orlune::gui
