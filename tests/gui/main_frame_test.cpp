// SPDX-License-Identifier: MIT
#include "orlune/gui/main_frame.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "main_window_support.h"
#include "orlune/chat_client/stream_links.h"
#include "orlune/common/errors.h"
#include "orlune/common/text.h"
#include "orlune/gui/text/wx_text.h"

namespace orlune::gui {
namespace {

using chat_client::WorkerEvent;
using chat_client::WorkerEventKind;
using Access = MainFrameTestAccess;
using namespace std::chrono_literals;

// Opens a real main window and checks what a user would meet: which controls are enabled, where
// the focus is, what the log shows and which boxes appear. Events reach the window from its chat
// worker or are put on the session's queue by a test, and a timer tick moves them into the log.
// Tests that queue events by hand stop the timer first, so that they decide when draining starts.
// Focus moves and window destruction are posted work, so a test has to pump the loop before it
// checks them.
constexpr const char* VALID_ID = "AbCdEfGhI_-";

// Keeps the worker's own waits far below the three seconds that pump_until allows by default.
chat_client::ChatWorkerTimings short_timings() {
    chat_client::ChatWorkerTimings timings;
    timings.poll_interval = 10ms;
    timings.reconnect_delay = 50ms;
    timings.stop_wait_step = 5ms;
    return timings;
}

WorkerEvent message_event(std::string text) {
    WorkerEvent event;
    event.kind = WorkerEventKind::message;
    event.text = std::move(text);
    event.speak = true;
    return event;
}

// The log marks such a text with a prefix: "boom" becomes "Error: boom\r\n".
WorkerEvent error_event(std::string text) {
    WorkerEvent event;
    event.kind = WorkerEventKind::error;
    event.text = std::move(text);
    return event;
}

// Holds one open window at a time. A test must open it before it uses any helper below, since they
// use the frame pointer without a check.
class MainFrameTest : public testing::Test {
protected:
    // Overwrites the pointer without closing a window opened before, so a test that opens a second
    // one closes the first itself. The pump lets start-up events finish, so that focus and layout
    // can be checked at once.
    void open(MainFrameSetup setup) {
        frame = new MainFrame(std::move(setup));
        frame->Show();
        pump();
    }
    // The reader delivers nothing and does not end by itself, so a started run stays running until
    // something stops it.
    void open_with_waiting_reader() { open({waiting_reader_factory(), short_timings(), {}}); }

    void TearDown() override {
        // The pointer is null when a test opened no window or has already closed its own.
        if (frame != nullptr) {
            // The forced close tells the close handler that it cannot refuse. The toolkit deletes
            // a top-level window later, from its loop, hence the pump after it.
            frame->Close(true);
            pump();
        }
    }

    void start_valid_run() {
        // ChangeValue sets the text without raising a text event. The bare id is enough as a link.
        frame->url_ctrl->ChangeValue(VALID_ID);
        click(frame->start_button);
        pump();
    }

    bool idle() const {
        // Not the opposite of running(): if the controls are switched only in part, both return
        // false, so a test notices a half-made change.
        return frame->url_ctrl->IsEnabled() && frame->start_button->IsEnabled() &&
               frame->options_button->IsEnabled() && !frame->stop_button->IsEnabled();
    }
    bool running() const {
        return !frame->url_ctrl->IsEnabled() && !frame->start_button->IsEnabled() &&
               !frame->options_button->IsEnabled() && frame->stop_button->IsEnabled();
    }
    // The worker's events reach the window through its own timer.
    bool wait_until_idle() {
        // Both halves are needed: the session must have let go of its worker and the controls must
        // have switched back. A test that stopped the timer has to start it again first, or this
        // waits out the time limit and returns false.
        return pump_until([this] { return !Access::has_worker(*frame) && idle(); });
    }

    // Reads the control, while Access::log_text reads the session's own log. Tests compare both to
    // see that they stay in step.
    std::string shown_log() const { return from_wx(frame->output_ctrl->GetValue()); }
    // The log as its control shows it: without the final line break, so that the
    // control's last line is the log's last line and not an empty one.
    static std::string as_shown(std::string log) {
        // Takes off a single break: "a\r\n\r\n" becomes "a\r\n", and an empty log stays empty.
        if (log.ends_with("\r\n")) {
            log.resize(log.size() - 2);
        }
        return log;
    }

    // Not deleted here: the toolkit destroys the window after Close.
    MainFrame* frame = nullptr;
};

TEST_F(MainFrameTest, StartsIdleWithTheFocusInTheLinkFieldAndAnEmptyLog) {
    // An empty setup has no reader factory, which is enough for tests that do not start a run.
    open({});
    EXPECT_TRUE(idle());
    EXPECT_EQ(wxWindow::FindFocus(), frame->url_ctrl);
    EXPECT_EQ(frame->GetDefaultItem(), frame->start_button);
    EXPECT_EQ(shown_log(), "");
    EXPECT_TRUE(frame->clear_log_button->IsShown());
    EXPECT_FALSE(frame->clear_log_button->IsEnabled());
    EXPECT_FALSE(frame->zavro_voice_panel->IsShown());
    EXPECT_FALSE(frame->zavro_voice_combo->IsEnabled());
    // The timer already runs while no worker exists.
    EXPECT_TRUE(frame->timer.IsRunning());
    EXPECT_EQ(from_wx(frame->GetTitle()), "Orlune");
    EXPECT_EQ(frame->GetParent(), nullptr);
    EXPECT_EQ(frame->GetMinSize(), wxSize(760, 500));
    EXPECT_EQ(from_wx(frame->url_ctrl->GetHint()), "https://www.youtube.com/watch?v=...");
}

TEST_F(MainFrameTest, ControlsCarryTheirCaptionsNamesAndSizes) {
    open({});
    // An empty label means there is no caption to compare, and a width of -1 means no fixed
    // minimum is listed.
    struct Case {
        wxWindow* control;
        const char* name;
        const char* label;
        wxSize min_size;
    };
    const Case cases[] = {
        {frame->url_ctrl, "YouTube livestream link", "", {600, -1}},
        {frame->start_button, "Start", "Start", {-1, -1}},
        {frame->stop_button, "Stop", "Stop", {-1, -1}},
        {frame->options_button, "Options", "Options", {-1, -1}},
        {frame->zavro_voice_combo, "ZAVRO voice", "", {600, -1}},
        {frame->output_ctrl, "Activity Log", "", {600, 280}},
        {frame->clear_log_button, "Clear log", "Clear Log", {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(from_wx(c.control->GetName()), c.name);
        if (*c.label != '\0') {
            EXPECT_EQ(from_wx(c.control->GetLabel()), c.label);
        }
        // The buttons are left out here because their minimum is the shared width worked out
        // further down.
        if (c.min_size.GetWidth() > 0) {
            EXPECT_EQ(c.control->GetMinSize(), c.min_size);
        }
    }
    EXPECT_EQ(from_wx(frame->url_label->GetLabel()), "YouTube livestream link");
    EXPECT_EQ(from_wx(frame->zavro_voice_label->GetLabel()), "ZAVRO voice");
    EXPECT_EQ(from_wx(frame->output_label->GetLabel()), "Activity Log");
    // A read-only list: a plain choice, or where the toolkit wants one a read-only combo box.
    const auto* as_combo = dynamic_cast<wxComboBox*>(frame->zavro_voice_combo);
    EXPECT_TRUE(as_combo == nullptr || as_combo->HasFlag(wxCB_READONLY));
    for (int flag : {wxTE_MULTILINE, wxTE_READONLY, wxTE_RICH2, wxHSCROLL}) {
        EXPECT_TRUE(frame->output_ctrl->HasFlag(flag)) << flag;
    }

    // Start, Stop, Options and Clear Log share the widest best width.
    int widest = 0;
    for (wxButton* b : {frame->start_button, frame->stop_button, frame->options_button,
                        frame->clear_log_button}) {
        widest = std::max(widest, b->GetBestSize().GetWidth());
    }
    // With best widths of 70, 80 and 110, for example, each button must be 110 wide. The minimum
    // shows what was asked for, the size what the layout really gave.
    for (wxButton* b : {frame->start_button, frame->stop_button, frame->options_button,
                        frame->clear_log_button}) {
        EXPECT_EQ(b->GetMinSize().GetWidth(), widest) << from_wx(b->GetLabel());
        EXPECT_EQ(b->GetSize().GetWidth(), widest) << from_wx(b->GetLabel());
    }

    // The activity row: the growing log first, the button at its right, top.
    wxBoxSizer* row = Access::activity_root(*frame);
    // The checks below index both items, so a wrong count has to end the test here.
    ASSERT_EQ(row->GetItemCount(), 2u);
    EXPECT_EQ(row->GetItem(size_t{0})->GetProportion(), 1);
    EXPECT_TRUE(row->GetItem(size_t{0})->GetFlag() & wxEXPAND);
    EXPECT_EQ(row->GetItem(size_t{1})->GetWindow(), frame->clear_log_button);
    // Compared whole, not by mask, so any extra flag fails. With wxLEFT alone, the border of 12
    // lies between the log and the button and nowhere else.
    EXPECT_EQ(row->GetItem(size_t{1})->GetFlag(), wxALIGN_TOP | wxLEFT);
    EXPECT_EQ(row->GetItem(size_t{1})->GetBorder(), 12);
    EXPECT_LT(frame->output_ctrl->GetPosition().x, frame->clear_log_button->GetPosition().x);
}

TEST_F(MainFrameTest, StartWithALinkThatYieldsNoVideoIdShowsTheErrorBoxAndStaysIdle) {
    open_with_waiting_reader();
    struct Case {
        const char* link;
    };
    // An empty link, a blank one, another host and a text too short for an id. The third carries
    // the same id as VALID_ID, so the id itself is not what is refused.
    const Case cases[] = {{""}, {"   "}, {"https://example.com/watch?v=AbCdEfGhI_-"}, {"abc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        std::string expected;
        try {
            // The expected words come from the parser's own exception, so the box has to pass them
            // on unchanged. If a link were accepted, the text would stay empty and the assertion
            // after the catch would end the test.
            chat_client::extract_video_id(c.link);
        } catch (const common::InvalidInputError& error) {
            expected = error.what();
        }
        ASSERT_FALSE(expected.empty());
        if (common::trim(c.link).empty()) {
            EXPECT_EQ(expected, "Enter a YouTube livestream URL.");
        }
        // Moves the focus away first, so that finding it in the link field later shows that the
        // window put it there.
        frame->start_button->SetFocus();
        frame->url_ctrl->ChangeValue(c.link);
        // Must exist before the click, or a real modal box would open and wait for an answer. A
        // new one for each link starts the count at zero.
        BoxCatcher catcher;
        click(frame->start_button);
        // The focus is back in the link field at once, not later.
        EXPECT_EQ(wxWindow::FindFocus(), frame->url_ctrl);
        ASSERT_EQ(catcher.boxes.size(), 1u);
        EXPECT_EQ(catcher.boxes[0].title, "Invalid Stream Link");
        EXPECT_EQ(catcher.boxes[0].message, expected);
        EXPECT_EQ(catcher.boxes[0].style & (wxOK | wxICON_ERROR), wxOK | wxICON_ERROR);
        EXPECT_FALSE(catcher.boxes[0].has_parent);
        // Runs any posted work, then checks again that nothing has moved the focus away or started
        // a worker.
        pump();
        EXPECT_TRUE(idle());
        EXPECT_FALSE(Access::has_worker(*frame));
        EXPECT_EQ(wxWindow::FindFocus(), frame->url_ctrl);
    }
}

TEST_F(MainFrameTest, StartRunsStopStopsAndTheStoppedEventReturnsToIdle) {
    open_with_waiting_reader();
    start_valid_run();
    ASSERT_TRUE(Access::has_worker(*frame));
    EXPECT_TRUE(running());
    EXPECT_EQ(wxWindow::FindFocus(), frame->stop_button);
    // Status events are never shown; the worker's first state line is.
    const std::string reading = "[System] Reading the chat of the stream\r\n";
    ASSERT_TRUE(pump_until([&] { return !Access::log_text(*frame).empty(); }));
    // The condition is never true, so this pumps for the full 300 ms and gives any unwanted second
    // line time to appear.
    pump_until([] { return false; }, 300ms);
    EXPECT_EQ(Access::log_text(*frame), reading);
    EXPECT_TRUE(running());

    // One tick drains the whole queue.
    frame->timer.Stop();
    for (int i = 0; i < 50; ++i) {
        Access::queue(*frame).put(message_event("line " + std::to_string(i)));
    }
    Access::tick(*frame);
    std::string expected = reading;
    for (int i = 0; i < 50; ++i) {
        expected += "line " + std::to_string(i) + "\r\n";
    }
    Access::queue(*frame).put(error_event("boom"));
    Access::tick(*frame);
    expected += "Error: boom\r\n";
    EXPECT_EQ(Access::log_text(*frame), expected);
    EXPECT_EQ(shown_log(), as_shown(expected));

    // Lines still waiting when Stop is pressed are dropped.
    Access::queue(*frame).put(message_event("late line"));
    Access::queue(*frame).put(error_event("late error"));
    click(frame->stop_button);
    EXPECT_TRUE(Access::stop_requested(*frame));
    EXPECT_TRUE(running()) << "controls stay until the worker has stopped";
    pump();
    EXPECT_EQ(wxWindow::FindFocus(), frame->stop_button);
    click(frame->stop_button);  // stopping: Stop has no effect
    EXPECT_TRUE(Access::stop_requested(*frame));

    // Without ticks the worker's stopped event would stay in the queue and the window would not
    // become idle.
    frame->timer.Start(100);
    ASSERT_TRUE(wait_until_idle());
    // The flag is cleared again on the way back to idle, ready for the next run.
    EXPECT_FALSE(Access::stop_requested(*frame));
    // Stop is told at once, and only once.
    EXPECT_EQ(Access::log_text(*frame), expected + "[System] Stopped\r\n");
    // Lets the posted focus move run before the focus is checked.
    pump();
    EXPECT_EQ(wxWindow::FindFocus(), frame->start_button);
}

// A burst too large for one turn is worked off in parts, and the toolkit's
// own loop (where key presses wait) runs between them: work the toolkit
// posts from posted work would run in one pass, with no key heard until the
// whole burst was shown.
TEST_F(MainFrameTest, ABurstOfLinesLetsTheToolkitLoopRunBetweenItsParts) {
    open_with_waiting_reader();
    start_valid_run();
    // The worker's first line comes before the burst.
    ASSERT_TRUE(pump_until([&] { return !Access::log_text(*frame).empty(); }));
    // With no timer ticks, whatever one tick leaves over has to be carried on by work the window
    // schedules itself.
    frame->timer.Stop();
    constexpr int LINES = 10000;
    for (int i = 0; i < LINES; ++i) {
        Access::queue(*frame).put(message_event("line " + std::to_string(i)));
    }
    const std::string last = "line " + std::to_string(LINES - 1) + "\r\n";
    using Clock = std::chrono::steady_clock;
    // Shared with the time-out callback, which is a plain C function pointer and can capture
    // nothing. It lives on the stack, which holds because the callback removes itself in the same
    // call that ends the loop.
    struct Watch {
        MainFrame* frame;
        const std::string* last;
        wxGUIEventLoop loop;
        Clock::time_point deadline;
        Clock::time_point previous;  // the last time the loop was free
        Clock::duration longest_busy{};
        bool shown_whole = false;
    } watch{frame, &last, {}, Clock::now() + 30s, {}};
    // A short GLib time-out stands for the input that arrives meanwhile: the
    // longest time between two of its calls is the longest the window would
    // not have answered, whatever the machine's speed.
    g_timeout_add(
        5,
        [](gpointer data) -> gboolean {
            auto& w = *static_cast<Watch*>(data);
            const auto now = Clock::now();
            // Calls at 0, 5 and 185 ms, for example, give a longest gap of 180 ms, which is still
            // under the limit below.
            w.longest_busy = std::max(w.longest_busy, now - w.previous);
            w.previous = now;
            const std::string& text = Access::log_text(*w.frame);
            // The size is tested first because the subtraction after it would wrap round on a
            // shorter log.
            w.shown_whole =
                text.size() >= w.last->size() &&
                text.compare(text.size() - w.last->size(), w.last->size(), *w.last) == 0;
            // The deadline ends the loop even if the last line does not arrive; shown_whole is
            // then false and the test fails instead of hanging.
            if (w.shown_whole || now > w.deadline) {
                w.loop.Exit();
                return G_SOURCE_REMOVE;
            }
            return G_SOURCE_CONTINUE;
        },
        &watch);
    const auto began = Clock::now();
    // Set just before the tick, so that the time spent in the tick itself counts as part of the
    // first gap.
    watch.previous = began;
    Access::tick(*frame);
    watch.loop.Run();
    const auto whole = Clock::now() - began;
    EXPECT_TRUE(watch.shown_whole);
    std::printf(
        "[ figure ] %d lines at once: shown in %lld ms, the window busy at most %lld ms\n", LINES,
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(whole).count()),
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(watch.longest_busy).count()));
    EXPECT_LT(watch.longest_busy, 250ms);
    click(frame->stop_button);
    frame->timer.Start(100);
    ASSERT_TRUE(wait_until_idle());
}

TEST_F(MainFrameTest, WithTheReaderUnavailableOneTickLogsTheErrorAndReturnsToIdle) {
    const std::string unavailable_text(chat_client::READER_UNAVAILABLE_TEXT);
    // The empty first member leaves the window without a reader factory.
    open({{}, short_timings(), {}});
    frame->timer.Stop();
    // Shows at the end that the error went to the log and not to a box, and keeps a box from
    // blocking the test if one did open.
    BoxCatcher catcher;
    start_valid_run();
    EXPECT_TRUE(running());
    // The worker with no reader puts its two events at once; give its thread
    // a moment, then tick until the first of them has arrived.
    std::this_thread::sleep_for(200ms);
    // The loop ends with the tick that logs the error, and the idle checks follow without another,
    // so that same tick must handle the second event too. The limit of 100 rounds keeps a missing
    // event from hanging the test.
    for (int i = 0; i < 100 && Access::log_text(*frame).empty(); ++i) {
        Access::tick(*frame);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(Access::log_text(*frame), "Error: " + unavailable_text + "\r\n");
    EXPECT_EQ(shown_log(), as_shown(Access::log_text(*frame)));
    EXPECT_TRUE(idle());
    EXPECT_FALSE(Access::has_worker(*frame));
    pump();
    EXPECT_EQ(wxWindow::FindFocus(), frame->start_button);
    EXPECT_TRUE(catcher.boxes.empty());
}

TEST_F(MainFrameTest, LineBreaksInEventTextsBecomeCrLf) {
    open({});
    frame->timer.Stop();
    struct Case {
        const char* text;
        const char* logged;
    };
    // In "a\r\r\nb" the first CR is a break alone and the CR LF after it is one more, so two
    // breaks are logged. An empty text still makes a line.
    const Case cases[] = {
        {"plain", "plain\r\n"},
        {"a\rb", "a\r\nb\r\n"},
        {"a\nb", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb\r\n"},
        {"a\r\r\nb", "a\r\n\r\nb\r\n"},
        // The line break the window adds joins a trailing CR into one CR LF.
        {"a\n\r", "a\r\n\r\n"},
        {"a\n", "a\r\n\r\n"},
        {"", "\r\n"},
    };
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Access::queue(*frame).put(message_event(c.text));
        Access::tick(*frame);
        // The log is not cleared between cases, so each result is added to the ones before it.
        expected += c.logged;
        EXPECT_EQ(Access::log_text(*frame), expected);
        EXPECT_EQ(shown_log(), as_shown(expected));
    }
    // A system message takes another path than the queue, and its trailing CR must also merge with
    // the added break into one.
    Access::append_system_message(*frame, "ZAVRO", "Connected.\r");
    expected += "[ZAVRO] Connected.\r\n";
    EXPECT_EQ(shown_log(), as_shown(expected));
}

TEST_F(MainFrameTest, AppendingRaisesNoTextEventAndKeepsTheCaretOfAFocusedLog) {
    open({});
    frame->timer.Stop();
    int text_events = 0;
    // Counts text events from the control: appending by program must not look like typing.
    frame->output_ctrl->Bind(wxEVT_TEXT, [&](wxCommandEvent&) { ++text_events; });
    Access::append_log_text(*frame, "first line\nsecond line\n");
    EXPECT_EQ(text_events, 0);

    frame->output_ctrl->SetFocus();
    pump();
    ASSERT_TRUE(frame->output_ctrl->HasFocus());
    struct Case {
        long anchor;
        long caret;
    };
    // A bare caret, a selection made forwards and one made backwards.
    for (const Case& c : {Case{4, 4}, Case{2, 9}, Case{9, 2}}) {
        SCOPED_TRACE(c.caret);
        // The caret is passed first; the assertion after it confirms that the insertion point is
        // really there before anything is appended.
        frame->output_ctrl->SetSelection(c.caret, c.anchor);
        ASSERT_EQ(frame->output_ctrl->GetInsertionPoint(), c.caret);
        Access::append_log_text(*frame, "another line\n");
        long from = 0;
        long to = 0;
        frame->output_ctrl->GetSelection(&from, &to);
        EXPECT_EQ(from, std::min(c.anchor, c.caret));
        EXPECT_EQ(to, std::max(c.anchor, c.caret));
        EXPECT_EQ(frame->output_ctrl->GetInsertionPoint(), c.caret);
    }
    // Control+End lands on the last line, not on an empty one after it; a line
    // added then leaves the caret where the user was reading.
    const long end = frame->output_ctrl->GetLastPosition();
    frame->output_ctrl->SetInsertionPoint(end);
    Access::append_log_text(*frame, "newest line\n");
    EXPECT_EQ(frame->output_ctrl->GetInsertionPoint(), end);
    // The last line has text because the control holds back the final break; otherwise this line
    // would be empty.
    const int lines = frame->output_ctrl->GetNumberOfLines();
    EXPECT_EQ(from_wx(frame->output_ctrl->GetLineText(lines - 1)), "newest line");
    EXPECT_EQ(text_events, 0);
    EXPECT_EQ(shown_log(), as_shown(Access::log_text(*frame)));
}

TEST_F(MainFrameTest, ClearLogFromTheKeyboardReplacesTheLogAndEndsWithTheFocusOnIt) {
    struct Case {
        bool running;
    };
    // Runs once idle and once with a worker, as the button that takes the focus differs. Each
    // round opens and closes its own window.
    for (const Case& c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.running ? "running" : "idle");
        open_with_waiting_reader();
        if (c.running) {
            start_valid_run();
            ASSERT_TRUE(running());
        }
        // No tick may add a worker line after the clearing, or the checks for an empty log would
        // fail.
        frame->timer.Stop();
        Access::append_log_text(*frame, "one\ntwo\n");
        ASSERT_TRUE(frame->clear_log_button->IsEnabled());
        wxTextCtrl* old_log = frame->output_ctrl;
        // Becomes null when the control is destroyed, whereas the raw pointer would dangle; that
        // one is just compared, not followed.
        wxWeakRef<wxTextCtrl> old_ref(old_log);
        // Clearing disables the button that holds the focus, so the window has to move the focus
        // somewhere usable.
        frame->clear_log_button->SetFocus();
        pump();

        // Record where each posted focus move lands.
        std::vector<wxWindow*> focus_moves;
        auto record = [&](wxFocusEvent& event) {
            focus_moves.push_back(static_cast<wxWindow*>(event.GetEventObject()));
            // Lets the toolkit's own focus handling go on after the recording.
            event.Skip();
        };
        frame->start_button->Bind(wxEVT_SET_FOCUS, record);
        frame->stop_button->Bind(wxEVT_SET_FOCUS, record);

        click(frame->clear_log_button);
        EXPECT_EQ(Access::log_text(*frame), "");
        EXPECT_NE(frame->output_ctrl, old_log);
        EXPECT_EQ(shown_log(), "");
        EXPECT_TRUE(frame->clear_log_button->IsShown());
        EXPECT_FALSE(frame->clear_log_button->IsEnabled());
        EXPECT_EQ(Access::activity_index(*frame, frame->output_ctrl), 0);
        EXPECT_EQ(Access::activity_index(*frame, frame->clear_log_button), 1);
        EXPECT_EQ(frame->output_ctrl->GetName(), "Activity Log");
        // The new log exists only after the click, and its focus move runs in the pump below, so
        // the handler has to be bound between the two.
        frame->output_ctrl->Bind(wxEVT_SET_FOCUS, record);
        pump();
        EXPECT_FALSE(old_ref) << "the old log control is destroyed";
        EXPECT_EQ(wxWindow::FindFocus(), frame->output_ctrl);
        // The move away from the disabled button runs first, the move to the
        // new log after it.
        const std::vector<wxWindow*> expected_moves = {
            c.running ? static_cast<wxWindow*>(frame->stop_button) : frame->start_button,
            frame->output_ctrl};
        EXPECT_EQ(focus_moves, expected_moves);

        // The new log sits before the button in the tab order, and Tab from
        // it reaches Clear log.
        const wxWindowList& children = frame->activity_panel->GetChildren();
        std::vector<wxWindow*> order(children.begin(), children.end());
        EXPECT_EQ(order, (std::vector<wxWindow*>{frame->output_label, frame->output_ctrl,
                                                 frame->clear_log_button}));
        Access::append_log_text(*frame, "three\n");  // enables the button again
        frame->output_ctrl->SetFocus();
        frame->output_ctrl->Navigate(wxNavigationKeyEvent::IsForward);
        pump();
        EXPECT_EQ(wxWindow::FindFocus(), frame->clear_log_button);

        frame->Close(true);
        pump();
        // Keeps TearDown from closing a window that the toolkit has already destroyed.
        frame = nullptr;
    }
}

TEST_F(MainFrameTest, TheFirstLineAfterAClearingShowsInTheNewLogAndEnablesClearLog) {
    open({});
    frame->timer.Stop();
    Access::append_log_text(*frame, "before\n");
    click(frame->clear_log_button);
    pump();
    ASSERT_FALSE(frame->clear_log_button->IsEnabled());
    // Goes through the queue and a tick, so it shows that the session writes to the replacement
    // control and not to the old one.
    Access::queue(*frame).put(message_event("after"));
    Access::tick(*frame);
    EXPECT_EQ(shown_log(), "after");
    EXPECT_EQ(Access::log_text(*frame), "after\r\n");
    EXPECT_TRUE(frame->clear_log_button->IsEnabled());
}

TEST_F(MainFrameTest, ClearLogWithAnEmptyLogDoesNothing) {
    open({});
    wxTextCtrl* log = frame->output_ctrl;
    wxCommandEvent event(wxEVT_BUTTON, frame->clear_log_button->GetId());
    // The disabled button gets no real clicks, so the handler is called directly to reach its
    // check for an empty log.
    frame->on_clear_log(event);
    pump();
    // The same pointer shows that the control was not replaced.
    EXPECT_EQ(frame->output_ctrl, log);
    EXPECT_EQ(wxWindow::FindFocus(), frame->url_ctrl);
    EXPECT_FALSE(frame->clear_log_button->IsEnabled());
}

TEST_F(MainFrameTest, ALayoutChangePutsTheLogBackLeftOfClearLog) {
    open({});
    wxBoxSizer* row = Access::activity_root(*frame);
    // Disorder the row: the button first, the log after it.
    row->Detach(frame->clear_log_button);
    // Inserted with default settings the button has no border, so the 12 checked below must have
    // been set again by the update.
    row->Insert(0, frame->clear_log_button);
    ASSERT_EQ(Access::activity_index(*frame, frame->output_ctrl), 1);
    Access::update_zavro_voice_visibility(*frame);
    EXPECT_EQ(Access::activity_index(*frame, frame->output_ctrl), 0);
    EXPECT_EQ(Access::activity_index(*frame, frame->clear_log_button), 1);
    EXPECT_EQ(row->GetItem(size_t{0})->GetProportion(), 1);
    EXPECT_EQ(row->GetItem(size_t{1})->GetBorder(), 12);
    EXPECT_LT(frame->output_ctrl->GetPosition().x, frame->clear_log_button->GetPosition().x);
    // A control outside the row gives wxNOT_FOUND and not some position.
    EXPECT_EQ(Access::activity_index(*frame, frame->url_ctrl), wxNOT_FOUND);
}

}  // namespace
}  // namespace orlune::gui
