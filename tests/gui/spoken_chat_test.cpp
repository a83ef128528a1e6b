// SPDX-License-Identifier: MIT
// The main window's speech: chat lines handed to the speaker, the remote
// session started and stopped with the run, the voice chooser, and the
// remote reports that come back through the UI thread. The speech output
// library, the remote service and the sound output are fakes at their seams;
// the window, the speaker, the remote client and the audio player are real.

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "audio/wav_builder.h"
#include "main_window_support.h"
#include "orlune/audio/sound_output.h"
#include "orlune/gui/accessibility/read_only_choice.h"
#include "orlune/gui/main_frame.h"
#include "orlune/gui/text/wx_text.h"
#include "orlune/speech/speech_settings.h"
#include "speech/fake_speech_output_library.h"
#include "speech/scripted_zavro_service.h"
#include "speech/settings_test_support.h"

namespace orlune::gui {
namespace {

using chat_client::WorkerEvent;
using chat_client::WorkerEventKind;
using Access = MainFrameTestAccess;
using namespace std::chrono_literals;

// Each test opens a window through the fixture, presses Start and then feeds it from two sides:
// worker events put straight into the window's queue and drained by a tick, and JSON texts pushed
// by the scripted service, which reach the window as calls on the UI thread. Because the service
// and the speech run on other threads, the tests wait with pump_until for something visible, such
// as a log line, a voice count or a played clip, before they check the rest. The fixture closes
// the window at the end unless the test has closed it and cleared the frame pointer itself.
constexpr const char* VALID_ID = "AbCdEfGhI_-";
// Goes only into the credential store. The saved URI names the user alone, so finding this in the
// URI the service receives shows that the two were joined for the connection.
constexpr const char* PASSWORD = "s3cret-pw";

// An in-memory sound output whose streams end as soon as they start; it keeps
// the bytes of every clip that started playing, in order.
class RecordingSoundOutput final : public audio::SoundOutput {
public:
    std::vector<std::string> device_names() override { return {"Test Speakers"}; }
    void set_device(std::size_t) override {}
    // The bytes are reduced to their label here, but nothing is recorded until play(): a clip that
    // was prepared and never started does not appear in played().
    std::unique_ptr<audio::SoundStream> make_stream(const std::uint8_t* data,
                                                    std::size_t size) override {
        return std::make_unique<Stream>(*this, test::clip_label(std::string(data, data + size)));
    }
    void suspend() noexcept override {}

    // Returns a copy made under the lock, so a test can compare it while play() adds to the list
    // from another thread.
    std::vector<std::string> played() {
        std::lock_guard lock(_mutex);
        return _played;
    }

private:
    class Stream final : public audio::SoundStream {
    public:
        Stream(RecordingSoundOutput& output, std::string clip)
            : _output(output), _clip(std::move(clip)) {}
        void play() override {
            std::lock_guard lock(_output._mutex);
            _output._played.push_back(_clip);
        }
        // Already false right after play(), so whoever waits for one clip to end can go on to the
        // next without any real playing time.
        bool is_playing() override { return false; }
        bool is_paused() override { return false; }

    private:
        // Not owned: the output must outlive its streams. The fixture's shared pointer keeps it
        // until after the window is closed.
        RecordingSoundOutput& _output;
        std::string _clip;
    };

    // Guards _played, which the streams write and the tests read.
    std::mutex _mutex;
    std::vector<std::string> _played;
};

// With speech_text left empty and speak set, the line is spoken as its whole text, time included;
// the first test relies on that for Bob's line.
WorkerEvent event_of(WorkerEventKind kind, std::string text, bool speak = false,
                     std::string speech_text = {}) {
    WorkerEvent event;
    event.kind = kind;
    event.text = std::move(text);
    event.speak = speak;
    event.speech_text = std::move(speech_text);
    return event;
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

class SpokenChatTest : public testing::Test {
protected:
    // The settings file and the password have to be in place before the window is built, because
    // nothing hands the settings to it directly. It may be called again within one test once the
    // earlier window is closed, as the test of unusable URIs does for each case.
    void open(const speech::SpeechSettings& saved,
              chat_client::LiveChatReaderFactory reader = waiting_reader_factory()) {
        settings.write(speech::format_settings_file(saved));
        credentials->password = PASSWORD;
        SpeechSetup speech;
        speech.speaker_environment.library = library.fake;
        speech.speaker_environment.connector = service->connector();
        // Short delays keep reconnecting and stopping within milliseconds, so that waiting for
        // them does not slow the tests.
        speech.speaker_environment.zavro_timings.reconnect_delay = 50ms;
        speech.speaker_environment.zavro_timings.receive_turn = 50ms;
        speech.speaker_environment.zavro_timings.stop_poll = 5ms;
        speech.credential_store = credentials;
        // Captures its own shared pointer to the output rather than the fixture, so the factory
        // stays valid however long the window keeps it.
        speech.audio_player_components = [sound = sound] {
            audio::AudioPlayerComponents parts;
            parts.sound_output = sound;
            return parts;
        };
        chat_client::ChatWorkerTimings timings;
        timings.poll_interval = 10ms;
        timings.reconnect_delay = 50ms;
        timings.stop_wait_step = 5ms;
        // No one deletes this pointer: a wxWidgets top-level window destroys itself after Close,
        // once the event loop gets to it.
        frame = new MainFrame({std::move(reader), timings}, std::move(speech));
        frame->Show();
        pump();
    }

    static speech::SpeechSettings remote_settings(std::string uri = "ws://reader@127.0.0.1:9/tts",
                                                  std::string voice = "Bob") {
        speech::SpeechSettings s;
        s.engine = speech::Engine::zavro;
        s.zavro_uri = std::move(uri);
        s.zavro_voice = std::move(voice);
        return s;
    }

    // Close(true) cannot be vetoed, and the pump lets the delayed destruction happen while the
    // settings folder, service and output still exist. A test that closes the window itself must
    // set frame to null, or this would use a destroyed window.
    void TearDown() override {
        if (frame != nullptr) {
            frame->Close(true);
            pump();
        }
    }

    void start() {
        // ChangeValue sets the text without sending a text event, unlike SetValue.
        frame->url_ctrl->ChangeValue(VALID_ID);
        click(frame->start_button);
    }
    // Waits for the worker's first line, "Reading the chat of the stream",
    // and for it to be said; then what a test puts in the queue comes after it.
    void wait_for_reading_line() {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on and its later checks may fail as well.
        ASSERT_TRUE(pump_until([this] { return contains(log(), READING_LINE); }));
    }
    static constexpr const char* READING_LINE = "[System] Reading the chat of the stream\r\n";
    // Only queues the event. The tests follow it with Access::tick to have the window handle the
    // queue at once instead of waiting for its timer.
    void put(WorkerEvent event) { Access::queue(*frame).put(std::move(event)); }
    std::string log() { return Access::log_text(*frame); }
    std::vector<std::string> combo_items() {
        std::vector<std::string> items;
        for (unsigned i = 0; i < frame->zavro_voice_combo->GetCount(); ++i) {
            items.push_back(from_wx(frame->zavro_voice_combo->GetString(i)));
        }
        return items;
    }
    // The state between the start of a remote session and its first usable voice list: the panel
    // is visible, but there is nothing to choose.
    bool chooser_shown_empty_disabled() {
        return frame->zavro_voice_panel->IsShown() && frame->zavro_voice_combo->GetCount() == 0 &&
               !frame->zavro_voice_combo->IsEnabled();
    }
    // Looks for the key with its quotes, so the bare word inside a spoken line would not make
    // another kind of text count as a request.
    std::vector<std::string> requests() {
        std::vector<std::string> found;
        for (const std::string& text : service->sent()) {
            if (contains(text, "\"request\"")) {
                found.push_back(text);
            }
        }
        return found;
    }
    // Starts a remote run and waits until the service's voices are in the chooser.
    void start_remote_run_with_voices() {
        open(remote_settings());
        start();
        service->push_text(R"({"voices": ["Alice", "Bob", "Carol"]})");
        // Three voices in the chooser prove that a text from the service has passed through the
        // client and the UI thread, so the callers begin with a working session.
        ASSERT_TRUE(pump_until([this] { return frame->zavro_voice_combo->GetCount() == 3; }));
    }

    speech::testing::SettingsFolder settings;
    speech::testing::FakeLibrary library;
    std::shared_ptr<speech::testing::MemoryCredentialStore> credentials =
        std::make_shared<speech::testing::MemoryCredentialStore>();
    std::shared_ptr<speech::testing::ScriptedZavroService> service =
        std::make_shared<speech::testing::ScriptedZavroService>();
    std::shared_ptr<RecordingSoundOutput> sound = std::make_shared<RecordingSoundOutput>();
    // Null means that there is no window left for TearDown to close.
    MainFrame* frame = nullptr;
};

TEST_F(SpokenChatTest, ChatLinesAreSpokenWithoutTheirTimeOnlyWhenTheSpeakFlagIsSet) {
    open(speech::SpeechSettings{});
    start();
    wait_for_reading_line();
    put(event_of(WorkerEventKind::message, "12:00 Ann: hello", true, "Ann: hello"));
    put(event_of(WorkerEventKind::message, "12:01 Bob: no speech text", true));
    put(event_of(WorkerEventKind::message, "[System] Connected.", false));
    put(event_of(WorkerEventKind::error, "reader failed"));
    Access::tick(*frame);
    // The output is called on the speaker's speech thread; each line goes
    // out once the one before is done, a report the window's thread runs.
    std::vector<std::string> spoken;
    ASSERT_TRUE(pump_until([&] {
        if (!Access::speaker(*frame).wait_for_speech(std::chrono::seconds(5))) {
            return false;
        }
        // The condition runs again and again, so the list is rebuilt each time; adding to the old
        // one would count the same lines twice.
        spoken.clear();
        for (const std::string& line : library.log()) {
            if (contains(line, " speak")) {
                // Cuts whatever the fake logs before the call's name, leaving for example "speak
                // Ann: hello".
                spoken.push_back(line.substr(line.find(" speak") + 1));
            }
        }
        // At least three rather than exactly three: a surplus line then ends the wait and shows up
        // in the comparison below instead of running into the time limit.
        return spoken.size() >= 3;
    }));
    EXPECT_EQ(spoken,
              (std::vector<std::string>{"speak Reading the chat of the stream", "speak Ann: hello",
                                        "speak 12:01 Bob: no speech text"}));
    // One unbroken stretch of log proves the order, and that the lines which were not spoken are
    // still shown. The times stay in the log although the speech leaves them out.
    EXPECT_TRUE(contains(log(),
                         "12:00 Ann: hello\r\n12:01 Bob: no speech text\r\n"
                         "[System] Connected.\r\nError: reader failed\r\n"));
}

TEST_F(SpokenChatTest, WithALocalEngineTheChooserStaysHiddenAndVoiceReportsOnlyClearIt) {
    open(speech::SpeechSettings{});
    start();
    // Two voices are reported although the engine is local. The posted call runs in pump(), and
    // the chooser must still be empty afterwards.
    Access::schedule_zavro_voices(*frame, {"Alice", "Bob"}, "Bob");
    pump();
    EXPECT_FALSE(frame->zavro_voice_panel->IsShown());
    EXPECT_TRUE(combo_items().empty());
    EXPECT_FALSE(frame->zavro_voice_combo->IsEnabled());
    EXPECT_FALSE(Access::zavro_session_requested(*frame));
    EXPECT_TRUE(service->uris().empty());
}

TEST_F(SpokenChatTest, StartWithAnUnusableRemoteUriShowsTheSpeechErrorBoxAndStaysIdle) {
    struct Case {
        const char* uri;
        const char* message;
    };
    const Case cases[] = {
        {"", "Enter a ZAVRO aggregor websocket URI."},
        {"http://127.0.0.1:9/tts", "ZAVRO aggregor URIs must start with ws:// or wss://."},
        {"ws://", "ZAVRO aggregor URIs must include a host."},
    };
    // Each case needs a window of its own, since the URI comes from the settings saved before the
    // window is built.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        open(remote_settings(c.uri));
        // Has to exist before Start is pressed, because the box is modal and would otherwise wait
        // for a user.
        BoxCatcher catcher;
        start();
        pump();
        // Must be an ASSERT: the lines below index the first box.
        ASSERT_EQ(catcher.boxes.size(), 1u);
        EXPECT_EQ(catcher.boxes[0].title, "Speech Error");
        EXPECT_EQ(catcher.boxes[0].message, c.message);
        EXPECT_EQ(catcher.boxes[0].style & (wxOK | wxICON_ERROR), wxOK | wxICON_ERROR);
        EXPECT_FALSE(catcher.boxes[0].has_parent);
        EXPECT_TRUE(frame->start_button->IsEnabled());
        EXPECT_FALSE(frame->stop_button->IsEnabled());
        // The chat worker is not running either: when the speech cannot start, the whole run is
        // refused.
        EXPECT_FALSE(Access::has_worker(*frame));
        EXPECT_FALSE(Access::speaker(*frame).zavro_session_active());
        EXPECT_FALSE(frame->zavro_voice_panel->IsShown());
        frame->Close(true);
        pump();
        // The window is on its way out, so neither TearDown nor the next case may touch it.
        frame = nullptr;
    }
    EXPECT_TRUE(service->uris().empty());
}

TEST_F(SpokenChatTest, ARemoteRunShowsTheVoicesSpeaksThroughTheServiceAndPlaysTheClipsInOrder) {
    open(remote_settings());
    start();
    // The session is requested and the chooser shown before any voice arrives.
    EXPECT_TRUE(Access::zavro_session_requested(*frame));
    EXPECT_TRUE(Access::speaker(*frame).zavro_session_active());
    EXPECT_TRUE(chooser_shown_empty_disabled());
    ASSERT_TRUE(pump_until([this] { return !service->uris().empty(); }));
    // The stored password is placed after the user name and a colon, only in the URI used for
    // connecting.
    EXPECT_EQ(service->uris().front(), std::string("ws://reader:") + PASSWORD + "@127.0.0.1:9/tts");

    // An empty list keeps it shown, empty and disabled.
    service->push_text(R"({"voices": []})");
    // Serves as a marker. The empty list changes nothing that could be waited for, but texts are
    // handled in order, so once this status is in the log the list has been handled too.
    service->push_text(R"({"status": "after empty"})");
    ASSERT_TRUE(pump_until([this] { return contains(log(), "after empty"); }));
    EXPECT_TRUE(chooser_shown_empty_disabled());

    service->push_text(R"({"voices": ["Alice", "Bob", "Carol"]})");
    ASSERT_TRUE(pump_until([this] { return frame->zavro_voice_combo->GetCount() == 3; }));
    EXPECT_EQ(combo_items(), (std::vector<std::string>{"Alice", "Bob", "Carol"}));
    // The stored voice is selected, not the first in the list.
    EXPECT_EQ(from_wx(frame->zavro_voice_combo->GetStringSelection()), "Bob");
    EXPECT_TRUE(frame->zavro_voice_combo->IsEnabled());

    // Status levels become log sources.
    service->push_text(R"({"status": "plain note"})");
    service->push_text(R"({"warning": "mind this"})");
    service->push_text(R"({"error": "went wrong"})");
    ASSERT_TRUE(pump_until([this] { return contains(log(), "went wrong"); }));
    EXPECT_TRUE(contains(log(), "[ZAVRO] Connected to ZAVRO aggregor.\r\n"));
    EXPECT_TRUE(contains(log(),
                         "[ZAVRO] plain note\r\n[ZAVRO Warning] mind this\r\n"
                         "[ZAVRO Error] went wrong\r\n"));

    // The worker's first line is said when the service is up by then; its
    // request and clip go before the chat's.
    wait_for_reading_line();
    // Leaves out the request for the worker's first line, which may or may not have been made, so
    // that index 0 is the first chat line in either case.
    const auto chat_requests = [this] {
        std::vector<std::string> found;
        for (const std::string& request : requests()) {
            if (!contains(request, "Reading the chat of")) {
                found.push_back(request);
            }
        }
        return found;
    };

    // Each chat line is one request with the stored voice; clips play in order.
    put(event_of(WorkerEventKind::message, "12:00 Ann: one", true, "Ann: one"));
    put(event_of(WorkerEventKind::message, "12:00 Ann: two", true, "Ann: two"));
    put(event_of(WorkerEventKind::message, "[System] Connected.", false));
    Access::tick(*frame);
    // Compares clips with all requests, the worker's line included. If that line was said there
    // are three of each, otherwise two.
    ASSERT_TRUE(pump_until([&] {
        return chat_requests().size() == 2 && sound->played().size() == requests().size();
    }));
    EXPECT_TRUE(contains(chat_requests()[0], R"("request": "Bob: Ann: one")"));
    EXPECT_TRUE(contains(chat_requests()[1], R"("request": "Bob: Ann: two")"));
    // The service numbers its clips, so the last one played must carry the number of the last
    // request: "RIFF-clip-3" when the worker's line was said, "RIFF-clip-2" when it was not.
    EXPECT_EQ(sound->played().back(), "RIFF-clip-" + std::to_string(requests().size()));

    // Another voice chosen by the user is saved and used for the next line.
    frame->zavro_voice_combo->SetSelection(2);
    // Changing the selection from code does not tell the window that a user chose, so the
    // chooser's own event is sent by hand. Index 2 is Carol.
    wxCommandEvent chosen(read_only_choice_selected_event(), frame->zavro_voice_combo->GetId());
    chosen.SetEventObject(frame->zavro_voice_combo);
    frame->zavro_voice_combo->ProcessWindowEvent(chosen);
    // The settings in memory change within the event, while the file follows later and has to be
    // waited for.
    EXPECT_EQ(Access::speaker(*frame).settings().zavro_voice, "Carol");
    EXPECT_TRUE(pump_until([this] {
        return contains(settings.read(), R"("zavro_voice": "Carol")");
    })) << "saved on the session's background thread";
    put(event_of(WorkerEventKind::message, "12:01 Ann: three", true, "Ann: three"));
    Access::tick(*frame);
    ASSERT_TRUE(pump_until([&] { return chat_requests().size() == 3; }));
    EXPECT_TRUE(contains(chat_requests()[2], R"("request": "Carol: Ann: three")"));

    // The password shows nowhere the user or the file can see.
    EXPECT_FALSE(contains(log(), PASSWORD));
    EXPECT_FALSE(contains(settings.read(), PASSWORD));

    // Stop ends the session and hides the chooser.
    click(frame->stop_button);
    EXPECT_FALSE(Access::speaker(*frame).zavro_session_active());
    EXPECT_FALSE(frame->zavro_voice_panel->IsShown());
    EXPECT_TRUE(combo_items().empty());
    // The session and the chooser change within the click, but the button comes back later, so
    // this one needs a wait.
    EXPECT_TRUE(pump_until([this] { return frame->start_button->IsEnabled(); }));
}

TEST_F(SpokenChatTest, ReportsPostedBeforeStopAndHandledAfterItAreDropped) {
    start_remote_run_with_voices();
    ASSERT_TRUE(pump_until([this] { return contains(log(), "Connected to ZAVRO aggregor."); }));
    // These three calls are posted but not yet run. The click ends the session first, and the pump
    // after it hands them over to a window that has no session any more.
    Access::schedule_zavro_audio(*frame, "wav", test::labelled_wav("late clip"));
    Access::schedule_zavro_status(*frame, "status", "late status");
    Access::schedule_zavro_voices(*frame, {"Alice", "Bob", "Carol"}, "Alice");
    click(frame->stop_button);
    pump();
    EXPECT_TRUE(sound->played().empty());
    EXPECT_FALSE(contains(log(), "late status"));
    EXPECT_TRUE(combo_items().empty());
    EXPECT_FALSE(frame->zavro_voice_combo->IsEnabled());
    EXPECT_FALSE(frame->zavro_voice_panel->IsShown());
}

TEST_F(SpokenChatTest, TheWorkerEndingOnItsOwnLeavesTheSessionConnectedAndTheChooserShownEmpty) {
    // No reader: the worker reports the error and ends by itself.
    open(remote_settings(), {});
    start();
    service->push_text(R"({"voices": ["Alice", "Bob"]})");
    ASSERT_TRUE(pump_until([this] { return contains(log(), "Error: "); }));
    ASSERT_TRUE(pump_until([this] { return frame->start_button->IsEnabled(); }));
    pump();
    // Unlike a press of Stop, the worker's own end leaves the session and its request in place, so
    // the chooser is emptied but stays visible.
    EXPECT_TRUE(Access::speaker(*frame).zavro_session_active());
    EXPECT_TRUE(Access::zavro_session_requested(*frame));
    EXPECT_TRUE(chooser_shown_empty_disabled());

    // A voice list arriving later fills it again.
    service->push_text(R"({"voices": ["Dora"]})");
    // One voice, not three: a new list replaces the old one instead of adding to it.
    ASSERT_TRUE(pump_until([this] { return frame->zavro_voice_combo->GetCount() == 1; }));
    EXPECT_TRUE(frame->zavro_voice_combo->IsEnabled());

    // The next Start replaces the session.
    start();
    // A second URI means a second connection, so the running session was not simply kept.
    EXPECT_TRUE(pump_until([this] { return service->uris().size() == 2; }));
}

TEST_F(SpokenChatTest, ClosingTheWindowEndsTheSessionAndDiscardsReportsStillQueued) {
    start_remote_run_with_voices();
    put(event_of(WorkerEventKind::message, "12:00 Ann: one", true, "Ann: one"));
    Access::tick(*frame);
    ASSERT_TRUE(pump_until([this] { return sound->played().size() == 1; }));
    Access::schedule_zavro_status(*frame, "status", "queued at close");
    Access::schedule_zavro_audio(*frame, "wav", test::labelled_wav("queued clip"));
    // Turns null when the window is destroyed, which a plain pointer could not show.
    wxWeakRef<MainFrame> watched(frame);
    // Close only begins the end of the window. The two reports above are still queued at this
    // point, and the destruction follows when the event loop runs.
    frame->Close(true);
    frame = nullptr;
    // Reports from the service after closing find no window.
    service->push_text(R"({"status": "after close"})");
    service->push_text(R"({"voices": ["Zed"]})");
    EXPECT_TRUE(pump_until([&] { return !watched; }));
    // Runs whatever calls are left now that the window is gone; one that still reached for it
    // would use freed memory.
    pump();
    // Still the one clip of the chat line: the clip queued before closing was never played.
    EXPECT_EQ(sound->played().size(), 1u);
}

}  // namespace
}  // namespace orlune::gui
