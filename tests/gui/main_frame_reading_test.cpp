// SPDX-License-Identifier: MIT
// The main window's Reading button, its reading keys and the box that says
// the reading settings could not be saved, with a recorder at the reading
// controls in place of the run.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/modalhook.h>
#include <wx/tooltip.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gtk_keys.h"
#include "main_window_support.h"
#include "orlune/gui/main_frame.h"
#include "orlune/gui/reading_dialog/reading_dialog.h"
#include "orlune/gui/text/wx_text.h"

namespace orlune::gui {
namespace {

using reading::ReadingCommand;
using reading::ReadingSettings;
using testing::Modifier;
using testing::press_key;
using namespace std::chrono_literals;

// What the window asked of the reading controls.
struct ReadingRecorder {
    std::vector<ReadingCommand> commands;
    ReadingSettings current;
    // One entry for each apply call, so the size shows whether settings were applied at all and
    // whether it happened twice.
    std::vector<ReadingSettings> applied;

    // The callbacks hold a pointer to this recorder, so it must outlive the window that is given
    // them. The getter returns a copy, so a dialog's edits cannot reach current.
    ReadingControls controls() {
        return {[this](ReadingCommand c) { commands.push_back(c); }, [this] { return current; },
                [this](ReadingSettings s) { applied.push_back(std::move(s)); }};
    }
};

// Acts inside the Reading options dialog's modal loop as the user would, then
// lets the dialog end as that made it end; every other modal dialog is
// answered with OK at once and recorded.
class ReadingDialogDriver : public wxModalDialogHook {
public:
    std::function<void(ReadingOptionsDialog&)> act;
    int opened = 0;
    // Taken as the dialog is entered, before act can change a control; empty until a Reading
    // options dialog opens.
    std::optional<ReadingSettings> shown;
    std::vector<BoxCatcher::Box> boxes;

    // The hook is in force exactly as long as the object lives, so a driver local to one case
    // cannot answer the dialogs of the next.
    ReadingDialogDriver() { Register(); }
    ~ReadingDialogDriver() override { Unregister(); }

protected:
    // The toolkit calls this before it shows a modal dialog. Any result but wxID_NONE becomes the
    // result of ShowModal and the dialog never appears; wxID_NONE lets it run.
    int Enter(wxDialog* dialog) override {
        auto* reading_dialog = dynamic_cast<ReadingOptionsDialog*>(dialog);
        if (reading_dialog == nullptr) {
            // Only the title and the presence of a parent are recorded here; message and style are
            // left empty.
            boxes.push_back({from_wx(dialog->GetTitle()), {}, 0, dialog->GetParent() != nullptr});
            return wxID_OK;
        }
        ++opened;
        shown = reading_dialog->get_settings();
        // The modal loop has not started yet, so the action is posted and runs inside it, where
        // ending the dialog works. The lambda uses this driver, which must therefore live until
        // the dialog has closed.
        reading_dialog->CallAfter([this, reading_dialog] {
            if (act) {
                act(*reading_dialog);
            }
            // An action that pressed OK or Cancel has already ended the loop and its result
            // stands. Otherwise Cancel ends it, so that a test cannot hang in an open dialog.
            if (reading_dialog->IsModal()) {
                reading_dialog->EndModal(wxID_CANCEL);
            }
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

// Sends the click to the button itself, from where it travels up to the dialog's handlers. A
// missing button fails the test but returns only from this helper.
void press_dialog_button(wxDialog& dialog, int id) {
    wxWindow* button = dialog.FindWindow(id);
    ASSERT_NE(button, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

class MainFrameReadingTest : public ::testing::Test {
protected:
    // The short worker timings keep starting and stopping a run quick. The window is shown and
    // pumped before a test begins, because focus and key presses need a window on the display.
    void SetUp() override {
        MainFrameSetup setup;
        setup.reader_factory = waiting_reader_factory();
        setup.worker_timings.poll_interval = 10ms;
        setup.worker_timings.reconnect_delay = 50ms;
        setup.worker_timings.stop_wait_step = 5ms;
        setup.reading = recorder.controls();
        frame = new MainFrame(std::move(setup));
        frame->Show();
        pump();
    }
    void TearDown() override {
        // A forced close cannot be vetoed, even with a run going. The pump then carries out what
        // the closing left pending while the recorder the window calls into still exists.
        frame->Close(true);
        pump();
    }

    // Stop being enabled is the sign that the run began. The assertion leaves only this helper, so
    // a test goes on after a failure here.
    void start_run() {
        frame->url_ctrl->ChangeValue("AbCdEfGhI_-");
        click(frame->start_button);
        pump();
        ASSERT_TRUE(frame->stop_button->IsEnabled());
    }
    void focus(wxWindow* control) {
        control->SetFocus();
        pump();
        // Key presses go to whichever control has the focus, so a control that refused it would
        // make the checks that follow speak about another one.
        ASSERT_EQ(wxWindow::FindFocus(), control) << from_wx(control->GetName());
    }
    // The control the focus reaches with one Tab (or Shift+Tab) key press.
    wxWindow* tab(Modifier modifier = Modifier::none) {
        // The focus is read only after the pump, once the toolkit has dealt with the key.
        press_key(*frame, GDK_KEY_Tab, modifier);
        pump();
        return wxWindow::FindFocus();
    }

    ReadingRecorder recorder;
    MainFrame* frame = nullptr;
};

TEST_F(MainFrameReadingTest, ReadingFollowsOptionsInTheTabOrderAndTheOtherFocusMovesHold) {
    const wxWindowList& children = frame->controls_panel->GetChildren();
    // The children stand in the order Tab follows. The label and the disabled Stop belong to this
    // list, though the key walk below passes over them.
    const std::vector<wxWindow*> order(children.begin(), children.end());
    EXPECT_EQ(order, (std::vector<wxWindow*>{frame->url_label, frame->url_ctrl, frame->start_button,
                                             frame->stop_button, frame->options_button,
                                             frame->reading_button}));

    // Idle: Stop is disabled, the voice chooser hidden and Clear Log disabled.
    EXPECT_EQ(wxWindow::FindFocus(), frame->url_ctrl);
    EXPECT_EQ(tab(), frame->start_button);
    EXPECT_EQ(tab(), frame->options_button);
    EXPECT_EQ(tab(), frame->reading_button);
    EXPECT_EQ(tab(), frame->output_ctrl);
    // One step back from the log must land on Reading again, so the order holds in both
    // directions.
    EXPECT_EQ(tab(Modifier::shift), frame->reading_button);

    // Running: Stop has the focus, and Reading, enabled still, follows it.
    start_run();
    EXPECT_EQ(wxWindow::FindFocus(), frame->stop_button);
    EXPECT_TRUE(frame->reading_button->IsEnabled());
    EXPECT_EQ(tab(), frame->reading_button);
    click(frame->stop_button);
    // The run ends some time after the click, so the test waits for Start to come back; the extra
    // pump lets a focus move still pending happen before it is checked.
    ASSERT_TRUE(pump_until([this] { return frame->start_button->IsEnabled(); }));
    pump();
    EXPECT_EQ(wxWindow::FindFocus(), frame->start_button);
}

TEST_F(MainFrameReadingTest, TheReadingButtonIsNamedSizedAndDescribedWithItsKeys) {
    EXPECT_EQ(from_wx(frame->reading_button->GetLabel()), "Reading");
    EXPECT_EQ(from_wx(frame->reading_button->GetName()), "Reading");
    EXPECT_GE(frame->reading_button->GetMinSize().GetWidth(),
              frame->options_button->GetMinSize().GetWidth());
    // Options keeps its own row item (no border); the gap is on Reading's left.
    wxSizer* row = frame->options_button->GetContainingSizer();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetItem(frame->options_button)->GetFlag(), 0);
    EXPECT_EQ(row->GetItem(frame->reading_button)->GetFlag(), wxLEFT);
    EXPECT_EQ(row->GetItem(frame->reading_button)->GetBorder(), 12);
    EXPECT_GT(frame->reading_button->GetPosition().x, frame->options_button->GetPosition().x);

    // Read from the accessible object of the native widget, which is what a screen reader is
    // given, and not from the toolkit's own name.
    AtkObject* button =
        gtk_widget_get_accessible(static_cast<GtkWidget*>(frame->reading_button->GetHandle()));
    EXPECT_STREQ(atk_object_get_name(button), "Reading");
    const char* description = atk_object_get_description(button);
    ASSERT_NE(description, nullptr);
    // Said at every visit of the button, chat waiting: a few words.
    EXPECT_EQ(std::string(description), "Choose what is read and how");
}

TEST_F(MainFrameReadingTest, EveryReadingKeyReachesTheReadingControlsFromEveryControl) {
    MainFrameTestAccess::append_log_text(*frame, "a line\n");  // Clear Log enabled
    frame->url_ctrl->ChangeValue("typed");
    struct Key {
        unsigned keyval;
        ReadingCommand command;
    };
    // Each command's window key, from the commands' table.
    std::vector<Key> keys;
    for (const reading::ReadingCommandInfo& info : reading::READING_COMMANDS) {
        if (info.window_key != 0) {
            // Window keys are capital letters and the key values of a to z are consecutive: 'P' is
            // 15 after 'A', which gives GDK_KEY_a + 15, that is GDK_KEY_p. A command with 0 has no
            // window key and is left out.
            keys.push_back(
                {GDK_KEY_a + static_cast<unsigned>(info.window_key - 'A'), info.command});
        }
    }
    // Exactly one command may lack a window key; a new command without one fails here instead of
    // going untested.
    ASSERT_EQ(keys.size(), reading::READING_COMMANDS.size() - 1) << "all but Start or stop";
    std::vector<ReadingCommand> expected;
    for (const Key& key : keys) {
        expected.push_back(key.command);
    }
    // Presses all the keys in table order from one control. Comparing the whole list catches a key
    // that is lost, sent twice or tied to the wrong command.
    auto check_from = [&](wxWindow* control) {
        SCOPED_TRACE(from_wx(control->GetName()));
        focus(control);
        recorder.commands.clear();
        for (const Key& key : keys) {
            press_key(*frame, key.keyval, Modifier::control);
        }
        pump();
        EXPECT_EQ(recorder.commands, expected);
        EXPECT_EQ(wxWindow::FindFocus(), control) << "a key moved the focus";
    };
    // Stop is missing here because it is disabled while idle and could not take the focus; it gets
    // its turn once a run has started.
    for (wxWindow* control : std::vector<wxWindow*>{frame->url_ctrl, frame->start_button,
                                                    frame->options_button, frame->reading_button,
                                                    frame->output_ctrl, frame->clear_log_button}) {
        check_from(control);
    }
    EXPECT_EQ(from_wx(frame->url_ctrl->GetValue()), "typed") << "a key was typed into the link";
    // The log was given "a line" with a line end and shows it without one; the keys pressed in it
    // must have added nothing.
    EXPECT_EQ(from_wx(frame->output_ctrl->GetValue()), "a line");

    start_run();
    check_from(frame->stop_button);
    // The remote voice chooser, as a run with the remote engine shows it.
    frame->zavro_voice_panel->Show();
    // The chooser can take the focus only when shown and enabled, so the test brings it to that
    // state by hand; the run started here does not have to use the remote engine.
    frame->zavro_voice_combo->Append("Bob");
    frame->zavro_voice_combo->SetSelection(0);
    frame->zavro_voice_combo->Enable();
    frame->Layout();
    check_from(frame->zavro_voice_combo);
}

TEST_F(MainFrameReadingTest, TheLinkFieldKeepsItsEditingKeys) {
    frame->url_ctrl->ChangeValue("https://youtu.be/AbCdEfGhI_-");
    focus(frame->url_ctrl);
    frame->url_ctrl->SetInsertionPointEnd();
    press_key(*frame, GDK_KEY_a, Modifier::control);
    // Home, Right and End each drop the selection made by the first Control+A, so the selection
    // checked at the end can come only from the second.
    press_key(*frame, GDK_KEY_Home);
    press_key(*frame, GDK_KEY_Right);
    press_key(*frame, GDK_KEY_End);
    press_key(*frame, GDK_KEY_a, Modifier::control);
    pump();
    long from = 0;
    long to = 0;
    frame->url_ctrl->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, frame->url_ctrl->GetLastPosition()) << "Control+A selects the whole link";
    // Control+A in the link field must stay an editing key and send no reading command.
    EXPECT_TRUE(recorder.commands.empty());
}

TEST_F(MainFrameReadingTest, ReadingOpensRunningOrNotOkAppliesAndCancelLeavesAllAsItWas) {
    // The dialog must show these values and, on OK, hand them back along with the one change made
    // in it.
    recorder.current.clean_speech.max_characters = 200;
    recorder.current.global_keys.enabled = false;
    struct Case {
        const char* name;
        bool running;
        int button;
    };
    const Case cases[] = {
        {"idle, OK", false, wxID_OK},
        {"idle, Cancel", false, wxID_CANCEL},
        {"running, OK", true, wxID_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A run once started stays on for later cases, so it is not started twice.
        if (c.running && !frame->stop_button->IsEnabled()) {
            start_run();
        }
        recorder.applied.clear();
        ReadingDialogDriver driver;
        // The box is ticked in every case, so with Cancel the test shows that a real change is
        // dropped.
        driver.act = [&](ReadingOptionsDialog& dialog) {
            dialog.speech_page->custom_emoji_check->SetValue(true);
            press_dialog_button(dialog, c.button);
        };
        // Two clicks before the posted opening runs still open one dialog.
        click(frame->reading_button);
        click(frame->reading_button);
        // The dialog opens from a posted call, so the wait is for both its opening and the focus
        // coming back to the button. The pump after it gives a second dialog time to open, which
        // the count of one would then reveal.
        ASSERT_TRUE(pump_until(
            [&] { return driver.opened > 0 && wxWindow::FindFocus() == frame->reading_button; }));
        pump();
        EXPECT_EQ(driver.opened, 1);
        EXPECT_EQ(driver.shown, recorder.current) << "the dialog shows the settings in force";
        if (c.button == wxID_OK) {
            // The expected settings differ from the current ones in the ticked box alone, so a
            // field lost on the way through the dialog fails the comparison.
            ReadingSettings wanted = recorder.current;
            wanted.clean_speech.custom_emoji_names = true;
            ASSERT_EQ(recorder.applied.size(), 1u);
            EXPECT_EQ(recorder.applied[0], wanted);
        } else {
            EXPECT_TRUE(recorder.applied.empty());
        }
        EXPECT_EQ(wxWindow::FindFocus(), frame->reading_button);
        EXPECT_TRUE(driver.boxes.empty());
    }
}

TEST_F(MainFrameReadingTest, ASaveFailureIsShownInItsBoxAndTheFocusStaysWhereItWas) {
    MainFrameTestAccess::append_log_text(*frame, "a line\n");
    // The focus is put in the log, away from the Reading button, so that a box which sent it to a
    // fixed control would be noticed.
    focus(frame->output_ctrl);
    BoxCatcher catcher;
    frame->show_reading_save_failure("The reading settings could not be saved: disk full.");
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].title, "Reading Options Error");
    EXPECT_EQ(catcher.boxes[0].message, "The reading settings could not be saved: disk full.");
    // Masked to the two flags that matter, so further style bits do not fail the test.
    EXPECT_EQ(catcher.boxes[0].style & (wxOK | wxICON_ERROR), wxOK | wxICON_ERROR);
    EXPECT_FALSE(catcher.boxes[0].has_parent);
    pump();
    EXPECT_EQ(wxWindow::FindFocus(), frame->output_ctrl);
}

}  // namespace
}  // namespace orlune::gui
