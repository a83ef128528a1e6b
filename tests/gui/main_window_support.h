// SPDX-License-Identifier: MIT
#pragma once

// Helpers for the main window tests: the event loop pump, a reach into the
// window's private state, a catcher of message boxes, and scripted live-chat
// readers.

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orlune/chat_client/live_chat_reader.h"
#include "orlune/gui/main_frame.h"
#include "orlune/gui/text/wx_text.h"

namespace orlune::gui {

// Catches every modal dialog instead of showing it and records what it said.
class BoxCatcher : public wxModalDialogHook {
public:
    struct Box {
        std::string title;
        std::string message;
        long style = 0;
        bool has_parent = false;
    };

    BoxCatcher() { Register(); }
    ~BoxCatcher() override { Unregister(); }
    int Enter(wxDialog* dialog) override {
        Box box{from_wx(dialog->GetTitle()), {}, 0, dialog->GetParent() != nullptr};
        if (auto* message_box = dynamic_cast<wxMessageDialog*>(dialog)) {
            box.message = from_wx(message_box->GetMessage());
            box.style = message_box->GetMessageDialogStyle();
        }
        boxes.push_back(box);
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

    std::vector<Box> boxes;
};

}  // namespace orlune::gui

namespace orlune::session {

// Lets the tests read and drive the session's private state. UI thread.
struct SessionTestAccess {
    static bool stop_requested(Session& s) { return s._stop_requested; }
    static bool has_worker(Session& s) { return s._worker != nullptr; }
    static chat_client::ChatEventQueue& queue(Session& s) { return *s._event_queue; }
    static speech::AccessibleSpeaker& speaker(Session& s) { return *s._speaker; }
    static bool zavro_session_requested(Session& s) { return s._zavro_session_requested; }
    static void append_log_text(Session& s, std::string_view text) { s._append_log_text(text); }
    static void append_system_message(Session& s, std::string_view source,
                                      std::string_view message) {
        s._append_system_message(source, message);
    }
    static void update_zavro_voice_visibility(Session& s) { s._update_zavro_voice_visibility(); }
    static void schedule_zavro_audio(Session& s, std::string extension, std::string audio) {
        s._schedule_zavro_audio(std::move(extension), std::move(audio));
    }
    static void schedule_zavro_status(Session& s, std::string level, std::string message) {
        s._schedule_zavro_status(std::move(level), std::move(message));
    }
    static void schedule_zavro_voices(Session& s, std::vector<std::string> voices,
                                      std::string selected) {
        s._schedule_zavro_voices(std::move(voices), std::move(selected));
    }
};

}  // namespace orlune::session

namespace orlune::gui {

// Lets the tests read and drive the window's private state, and through it
// the session's. UI thread.
struct MainFrameTestAccess {
    using Session = session::SessionTestAccess;

    static const std::string& log_text(MainFrame& f) { return f._session->log().text(); }
    static bool stop_requested(MainFrame& f) { return Session::stop_requested(*f._session); }
    static bool has_worker(MainFrame& f) { return Session::has_worker(*f._session); }
    static chat_client::ChatEventQueue& queue(MainFrame& f) { return Session::queue(*f._session); }
    static wxBoxSizer* activity_root(MainFrame& f) { return f._activity_root; }
    static int activity_index(MainFrame& f, wxWindow* w) { return f._activity_sizer_index(w); }
    static void append_log_text(MainFrame& f, std::string_view text) {
        Session::append_log_text(*f._session, text);
    }
    static void append_system_message(MainFrame& f, std::string_view source,
                                      std::string_view message) {
        Session::append_system_message(*f._session, source, message);
    }
    static void update_zavro_voice_visibility(MainFrame& f) {
        Session::update_zavro_voice_visibility(*f._session);
    }
    static speech::AccessibleSpeaker& speaker(MainFrame& f) {
        return Session::speaker(*f._session);
    }
    static bool zavro_session_requested(MainFrame& f) {
        return Session::zavro_session_requested(*f._session);
    }
    // The speaker's three report callbacks, as the remote client thread calls them.
    static void schedule_zavro_audio(MainFrame& f, std::string extension, std::string audio) {
        Session::schedule_zavro_audio(*f._session, std::move(extension), std::move(audio));
    }
    static void schedule_zavro_status(MainFrame& f, std::string level, std::string message) {
        Session::schedule_zavro_status(*f._session, std::move(level), std::move(message));
    }
    static void schedule_zavro_voices(MainFrame& f, std::vector<std::string> voices,
                                      std::string selected) {
        Session::schedule_zavro_voices(*f._session, std::move(voices), std::move(selected));
    }
    static void tick(MainFrame& f) {
        wxTimerEvent event(f.timer);
        f.on_timer(event);
    }
};

// Runs the event loop (posted calls, toolkit events, timers) for a moment.
void pump();

// Runs the event loop until the condition holds or the time is up; returns
// the condition's last value.
bool pump_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(3));

// Sends a click to a button as the toolkit does.
void click(wxButton* button);

// A reader whose get() waits until terminate() is called, then returns an
// empty batch; it is alive until then.
class WaitingReader : public chat_client::LiveChatReader {
public:
    bool is_alive() override;
    chat_client::ChatBatch get() override;
    void terminate() override;

private:
    std::mutex _mutex;
    std::condition_variable _ended_changed;
    bool _ended = false;
};

chat_client::LiveChatReaderFactory waiting_reader_factory();

}  // namespace orlune::gui
