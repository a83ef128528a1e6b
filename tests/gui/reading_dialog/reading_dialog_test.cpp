// SPDX-License-Identifier: MIT
#include "orlune/gui/reading_dialog/reading_dialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>

#include <algorithm>
#include <functional>
#include <string>

#include "gui/gtk_keys.h"
#include "gui/reading_dialog/reading_dialog_fixture.h"

namespace orlune::gui {
namespace {

using reading::LinkSpeech;
using reading::NameSpeech;
using reading::ReadingSettings;
using reading::ResumeFrom;
using testing::ReadingDialogTest;

// One setting: how it differs from the defaults, and how the user makes that
// change in the dialog.
struct SettingCase {
    const char* name;
    // Applied by changed() to default settings; it has to leave them different from the defaults,
    // or the round-trip test stops at its ASSERT_NE.
    std::function<void(ReadingSettings&)> change;
    // Run on a dialog opened with the defaults; it has to end in exactly the settings that
    // `change` gives.
    std::function<void(ReadingOptionsDialog&)> edit;
};

// Hands a button event straight to the handler of OK, so neither a pointer nor the keyboard focus
// is involved. The ASSERT_NE returns from this helper only: a caller goes on after it fails.
void press_ok(ReadingOptionsDialog& dialog) {
    wxWindow* ok = dialog.FindWindow(wxID_OK);
    ASSERT_NE(ok, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    click.SetEventObject(ok);
    ok->GetEventHandler()->ProcessEvent(click);
}

// Feeds two tests: one opens the dialog on the changed settings and reads them back, the other
// opens it on the defaults and makes the edit. A setting added here is covered in both directions.
const std::vector<SettingCase>& setting_cases() {
    using D = ReadingOptionsDialog;
    using testing::choose;
    using testing::choose_text;
    using testing::set_check;
    using testing::type_lines;
    // Built on the first call and kept, so the returned reference stays valid between tests. The
    // lambdas capture nothing and work only on the settings or dialog they are handed.
    static const std::vector<SettingCase> cases = {
        {"resume from the newest line",
         [](ReadingSettings& s) { s.resume_from = ResumeFrom::newest_line; },
         [](D& d) { choose(*d.speech_page->resume_from_choice, 1); }},
        {"catch-up on", [](ReadingSettings& s) { s.catch_up.enabled = true; },
         [](D& d) { set_check(*d.speech_page->catch_up_check, true); }},
        {"seconds behind",
         [](ReadingSettings& s) {
             // A detail of catching up is changed together with its switch, because the edit below
             // has to tick the switch too and the two results are compared whole.
             s.catch_up.enabled = true;
             s.catch_up.behind_seconds = 90;
         },
         [](D& d) {
             // The switch comes first: the details are enabled only while it is on.
             set_check(*d.speech_page->catch_up_check, true);
             // Picked by its text, so the case does not depend on where 90 stands in the list.
             choose_text(*d.speech_page->behind_seconds_choice, "90");
         }},
        {"catch-up drops Super Chats",
         [](ReadingSettings& s) {
             s.catch_up.enabled = true;
             s.catch_up.keep_paid = false;
         },
         [](D& d) {
             set_check(*d.speech_page->catch_up_check, true);
             set_check(*d.speech_page->keep_paid_check, false);
         }},
        {"catch-up drops memberships",
         [](ReadingSettings& s) {
             s.catch_up.enabled = true;
             s.catch_up.keep_memberships = false;
         },
         [](D& d) {
             set_check(*d.speech_page->catch_up_check, true);
             set_check(*d.speech_page->keep_memberships_check, false);
         }},
        {"links as the word",
         [](ReadingSettings& s) { s.clean_speech.links = LinkSpeech::word_link; },
         [](D& d) { choose(*d.speech_page->links_choice, 1); }},
        {"links by site", [](ReadingSettings& s) { s.clean_speech.links = LinkSpeech::site_name; },
         [](D& d) { choose(*d.speech_page->links_choice, 2); }},
        {"repeats collapsed", [](ReadingSettings& s) { s.clean_speech.collapse_repeats = true; },
         [](D& d) { set_check(*d.speech_page->collapse_repeats_check, true); }},
        {"custom emoji by name",
         [](ReadingSettings& s) { s.clean_speech.custom_emoji_names = true; },
         [](D& d) { set_check(*d.speech_page->custom_emoji_check, true); }},
        {"longest message", [](ReadingSettings& s) { s.clean_speech.max_characters = 140; },
         [](D& d) { choose_text(*d.speech_page->max_characters_choice, "140"); }},
        {"message only",
         [](ReadingSettings& s) { s.clean_speech.names = NameSpeech::message_only; },
         [](D& d) { choose(*d.speech_page->names_choice, 1); }},
        {"name when it changes",
         [](ReadingSettings& s) { s.clean_speech.names = NameSpeech::name_when_changed; },
         [](D& d) { choose(*d.speech_page->names_choice, 2); }},
        {"no messages", [](ReadingSettings& s) { s.filter.messages = false; },
         [](D& d) { set_check(*d.filter_page->messages_check, false); }},
        {"no Super Chats", [](ReadingSettings& s) { s.filter.paid = false; },
         [](D& d) { set_check(*d.filter_page->paid_check, false); }},
        {"no memberships", [](ReadingSettings& s) { s.filter.memberships = false; },
         [](D& d) { set_check(*d.filter_page->memberships_check, false); }},
        {"no chat events", [](ReadingSettings& s) { s.filter.events = false; },
         [](D& d) { set_check(*d.filter_page->events_check, false); }},
        {"no owner", [](ReadingSettings& s) { s.filter.owner = false; },
         [](D& d) { set_check(*d.filter_page->owner_check, false); }},
        {"no moderators", [](ReadingSettings& s) { s.filter.moderators = false; },
         [](D& d) { set_check(*d.filter_page->moderators_check, false); }},
        {"no members", [](ReadingSettings& s) { s.filter.members = false; },
         [](D& d) { set_check(*d.filter_page->members_check, false); }},
        {"no verified", [](ReadingSettings& s) { s.filter.verified = false; },
         [](D& d) { set_check(*d.filter_page->verified_check, false); }},
        {"no one else", [](ReadingSettings& s) { s.filter.everyone_else = false; },
         [](D& d) { set_check(*d.filter_page->everyone_else_check, false); }},
        // Blank lines and spaces at either end are not entries; UTF-8 stays whole.
        {"ignored authors",
         [](ReadingSettings& s) {
             // Three entries from the five line ends and texts typed below: the outer spaces of
             // the first name go while its inner space stays, the empty line is skipped, the
             // carriage return is dropped, and the last line break starts no fourth entry.
             s.filter.ignored_authors = {"Spam Bot", "UCabc123", "Zoë"};
         },
         [](D& d) {
             // FromUTF8 is needed because wxString would otherwise convert a narrow literal by the
             // current locale, which may not be UTF-8.
             type_lines(*d.filter_page->ignored_authors_ctrl,
                        wxString::FromUTF8("  Spam Bot \n\nUCabc123\r\nZoë\n"));
         }},
        {"blocked words",
         [](ReadingSettings& s) {
             s.filter.blocked_words = {"spoiler", "ネタバレ"};
         },
         [](D& d) {
             // No line break after the last word: an unfinished last line has to count as an entry
             // as well.
             type_lines(*d.filter_page->blocked_words_ctrl,
                        wxString::FromUTF8("spoiler\nネタバレ"));
         }},
    };
    return cases;
}

// Starts from fresh defaults at each call, so one case never carries over into the next.
ReadingSettings changed(const SettingCase& c) {
    ReadingSettings settings;
    c.change(settings);
    return settings;
}

// What the pages themselves show, written into the defaults: a field the dialog
// did not show would keep its default here.
ReadingSettings shown_by_pages(const ReadingOptionsDialog& dialog) {
    ReadingSettings shown;
    // Both pages write into the same object, so each has to leave the other's fields alone for the
    // comparison with the wanted settings to hold.
    dialog.speech_page->store(shown);
    dialog.filter_page->store(shown);
    return shown;
}

// Two readings of the same dialog: get_settings() also returns values the dialog was merely given,
// so by itself it could hide a control that shows the wrong value. The pages' own store() into
// defaults reveals that.
TEST_F(ReadingDialogTest, EverySettingIsShownByItsControlAndReadBackFromIt) {
    for (const SettingCase& c : setting_cases()) {
        SCOPED_TRACE(c.name);
        const ReadingSettings wanted = changed(c);
        // A case equal to the defaults would pass even if the dialog ignored its settings.
        ASSERT_NE(wanted, ReadingSettings{}) << "the case changes nothing";
        ReadingOptionsDialog& dialog = open(wanted);
        EXPECT_EQ(shown_by_pages(dialog), wanted);
        EXPECT_EQ(dialog.get_settings(), wanted);
    }
}

// OK is never pressed here: get_settings() reads the controls as they stand, right after the edit.
TEST_F(ReadingDialogTest, EveryChangeTheUserMakesReachesTheSettings) {
    for (const SettingCase& c : setting_cases()) {
        SCOPED_TRACE(c.name);
        ReadingOptionsDialog& dialog = open();
        c.edit(dialog);
        EXPECT_EQ(dialog.get_settings(), changed(c));
    }
}

TEST_F(ReadingDialogTest, SettingsNoPageShowsComeBackAsGiven) {
    ReadingSettings given;
    given.global_keys.enabled = false;
    // Written in the spelling in which GlobalKeysPage stores keys, Ctrl before Alt and a capital
    // letter, so the chord compares equal even after being stored again.
    given.global_keys.chords[0] = "Ctrl+Alt+Q";
    given.local_voice = speech::LocalVoice{};
    ReadingOptionsDialog& dialog = open(given);
    // One edit on a page, so that the result has to join a changed field with the ones carried
    // over from `given`.
    testing::set_check(*dialog.filter_page->owner_check, false);
    ReadingSettings wanted = given;
    wanted.filter.owner = false;
    EXPECT_EQ(dialog.get_settings(), wanted);
}

TEST_F(ReadingDialogTest, NumbersNotOfferedAreOfferedInTheirPlaceAndKept) {
    struct Case {
        int seconds;
        std::size_t characters;
        const char* seconds_shown;
        const char* characters_shown;
        // Seconds have an expected value of their own because a low one is raised; the character
        // limit comes back as given in each case.
        int seconds_kept;
    };
    const Case cases[] = {
        {37, 1'000'000, "37", "1000000", 37},
        {30, 0, "30", "No limit", 30},
        // A wait below one second would leave nothing waiting: one second.
        {0, 140, "1", "140", 1},
    };
    // Nothing is edited in the loop: opening the dialog and reading it must not by itself round a
    // number to the nearest one offered.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds_shown);
        ReadingSettings given;
        given.catch_up.behind_seconds = c.seconds;
        given.clean_speech.max_characters = c.characters;
        ReadingOptionsDialog& dialog = open(given);
        wxChoice& seconds = *dialog.speech_page->behind_seconds_choice;
        wxChoice& characters = *dialog.speech_page->max_characters_choice;
        EXPECT_EQ(seconds.GetStringSelection(), c.seconds_shown);
        EXPECT_EQ(characters.GetStringSelection(), c.characters_shown);
        const ReadingSettings read = dialog.get_settings();
        EXPECT_EQ(read.catch_up.behind_seconds, c.seconds_kept);
        EXPECT_EQ(read.clean_speech.max_characters, c.characters);
        // The lists rise, with the stored value in its place.
        std::vector<int> numbers;
        // Only the seconds are checked for order: their entries are plain numbers, while the
        // characters list holds the words "No limit", which wxAtoi cannot read.
        for (unsigned i = 0; i < seconds.GetCount(); ++i) {
            numbers.push_back(wxAtoi(seconds.GetString(i)));
        }
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
        // is_sorted accepts equal neighbours, so a value listed twice would pass it; the count
        // does not. For a stored 0 it is the 1 it was raised to that must be there once.
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), c.seconds_kept), 1);
    }
}

TEST_F(ReadingDialogTest, TheCatchUpDetailsAreUsableOnlyWhileCatchingUpIsOn) {
    SpeechPage& page = *open().speech_page;
    wxWindow* details[] = {page.behind_seconds_choice, page.keep_paid_check,
                           page.keep_memberships_check};
    // Off, on and off again: the last step shows that switching off greys details that had been
    // enabled, not just that they start out greyed.
    for (bool on : {false, true, false}) {
        SCOPED_TRACE(on);
        testing::set_check(*page.catch_up_check, on);
        for (wxWindow* detail : details) {
            EXPECT_EQ(detail->IsEnabled(), on) << detail->GetName();
        }
    }
    ReadingSettings catching_up;
    catching_up.catch_up.enabled = true;
    // Here no box is clicked, so the dialog has to enable the details from its settings alone
    // while it is being built.
    EXPECT_TRUE(open(catching_up).speech_page->behind_seconds_choice->IsEnabled());
}

TEST_F(ReadingDialogTest, OpensOnTheFirstControlOfTheFirstPageWithOkAsTheDefault) {
    ReadingOptionsDialog& dialog = open();
    bool first_focused = false;
    // The focus is read while the dialog is running, as it means nothing once the modal loop has
    // ended; the answer is kept in a local and checked afterwards.
    run_modal(dialog, [&] {
        first_focused = testing::is_focus_of_window(*dialog.speech_page->resume_from_choice);
    });
    EXPECT_TRUE(first_focused);
    ASSERT_NE(dialog.GetDefaultItem(), nullptr);
    EXPECT_EQ(dialog.GetDefaultItem()->GetId(), wxID_OK);
    EXPECT_EQ(dialog.notebook->GetSelection(), 0);
    EXPECT_EQ(dialog.GetTitle(), "Reading options");
    // An ASSERT, since the page texts below are asked for by index.
    ASSERT_EQ(dialog.notebook->GetPageCount(), 3u);
    EXPECT_EQ(dialog.notebook->GetPageText(0), "Speech");
    EXPECT_EQ(dialog.notebook->GetPageText(1), "What gets read");
    EXPECT_EQ(dialog.notebook->GetPageText(2), "Global keys");
    EXPECT_EQ(dialog.voice_page, nullptr) << "no Voice page without a speech server to ask";
}

// The lines a paste of `count` words gives, `text` and a number each.
wxString pasted_lines(const char* text, int count) {
    const wxString word = wxString::FromUTF8(text);
    wxString lines;
    for (int i = 0; i < count; ++i) {
        // With "word" and 2 this gives "word0" and "word1", each ending in a line break. The
        // numbers make every line different, so dropping duplicates would not shorten the list.
        lines << word << i << '\n';
    }
    return lines;
}

TEST_F(ReadingDialogTest, OkWithNothingToReadOrTooMuchToKeepNamesWhatToChangeAndFocusesIt) {
    const auto untick = [](std::vector<wxCheckBox*> boxes) {
        for (wxCheckBox* box : boxes) {
            testing::set_check(*box, false);
        }
    };
    struct Case {
        const char* name;
        std::function<void(FilterPage&)> change;
        const char* message;
        // The control that has to hold the focus after the refusal: the first box of the group
        // that was emptied, or the list that is too long.
        std::function<wxWindow*(FilterPage&)> focused;
    };
    const Case cases[] = {
        {"no kind",
         [&](FilterPage& p) {
             // All four kinds have to go: the refusal is for nothing left to read, not for a
             // single kind switched off.
             untick({p.messages_check, p.paid_check, p.memberships_check, p.events_check});
         },
         NO_KIND_READ, [](FilterPage& p) { return p.messages_check; }},
        {"no role",
         [&](FilterPage& p) {
             untick({p.owner_check, p.moderators_check, p.members_check, p.verified_check,
                     p.everyone_else_check});
         },
         NO_ROLE_READ, [](FilterPage& p) { return p.owner_check; }},
        // Refused before anything is saved: the file would not be read back.
        {"100,000 blocked words",
         [](FilterPage& p) { p.blocked_words_ctrl->ChangeValue(pasted_lines("word", 100000)); },
         LISTS_TOO_LONG, [](FilterPage& p) { return p.blocked_words_ctrl; }},
        {"5,000 Cyrillic authors",
         [](FilterPage& p) {
             // Each name has four letters of two bytes in UTF-8, so 5,000 lines hold 20,000
             // letters but 40,000 bytes, before numbers and line breaks. ChangeValue sets the text
             // without sending a text event, unlike the SetValue in type_lines.
             p.ignored_authors_ctrl->ChangeValue(
                 pasted_lines("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", 5000));
         },
         LISTS_TOO_LONG, [](FilterPage& p) { return p.ignored_authors_ctrl; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one recorder, and each expects exactly one box of its own.
        recorder.boxes.clear();
        ReadingOptionsDialog& dialog = open();
        c.change(*dialog.filter_page);
        bool still_open = false;
        bool focused = false;
        int page = -1;
        const int result = run_modal(dialog, [&] {
            press_ok(dialog);
            // Asked straight after OK: a refusal leaves the modal loop running, while an accepted
            // OK would have ended it.
            still_open = dialog.IsModal();
            page = dialog.notebook->GetSelection();
            focused = testing::is_focus_of_window(*c.focused(*dialog.filter_page));
        });
        EXPECT_TRUE(still_open);
        // Anything but wxID_OK: the refused press must not become the result when the dialog is
        // closed later.
        EXPECT_EQ(result, wxID_CANCEL);
        EXPECT_EQ(page, 1) << "the page with the problem is shown";
        EXPECT_TRUE(focused);
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].caption, "Reading Options Error");
        EXPECT_EQ(recorder.boxes[0].message, c.message);
        // The mask looks at these two flags only, so further style bits on the box do not matter.
        EXPECT_EQ(recorder.boxes[0].style & (wxOK | wxICON_ERROR), wxOK | wxICON_ERROR);
    }
}

TEST_F(ReadingDialogTest, OkEndsTheDialogAndEscapeCancelsIt) {
    struct Case {
        const char* name;
        std::function<void(ReadingOptionsDialog&)> end;
        int result;
    };
    const Case cases[] = {
        {"OK", [](ReadingOptionsDialog& d) { press_ok(d); }, wxID_OK},
        {"Escape", [](ReadingOptionsDialog& d) { testing::press_key(d, GDK_KEY_Escape); },
         wxID_CANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingOptionsDialog& dialog = open();
        // The key or click is sent from inside the modal loop, and the value returned is the one
        // the dialog ended with.
        EXPECT_EQ(run_modal(dialog, [&] { c.end(dialog); }), c.result);
        EXPECT_TRUE(recorder.boxes.empty());
    }
}

// A page as another part of the program adds one: the contract's members and
// nothing else.
class GlobalKeysStubPage : public wxPanel {
public:
    GlobalKeysStubPage(wxWindow* parent, const ReadingSettings& settings) : wxPanel(parent) {
        // Owned by the panel, as wxWidgets destroys child windows with their parent; nothing here
        // deletes it.
        box = new wxCheckBox(this, wxID_ANY, "Global keys on");
        box->SetValue(settings.global_keys.enabled);
    }
    // Writes its own field and nothing else, as other pages store into the same settings.
    void store(ReadingSettings& settings) const { settings.global_keys.enabled = box->GetValue(); }
    // An empty optional lets OK go through; a text refuses it and becomes the message of the error
    // box.
    std::optional<std::string> problem() const { return problem_text; }

    wxCheckBox* box = nullptr;
    std::optional<std::string> problem_text;
};

static_assert(ReadingPage<GlobalKeysStubPage>);
// Keeps the stub without a named control, so that the test below goes through the fallback to the
// page's first control. FilterPage, which does name one, covers the other way.
static_assert(!NamesProblemControl<GlobalKeysStubPage>);
static_assert(ReadingPage<SpeechPage> && ReadingPage<FilterPage>);
static_assert(NamesProblemControl<FilterPage>);

TEST_F(ReadingDialogTest, APageAddedInOneLineTakesPartInTheSettingsAndTheChecks) {
    ReadingOptionsDialog& dialog = open();
    auto* page = dialog.add_page<GlobalKeysStubPage>("More keys");
    ASSERT_EQ(dialog.notebook->GetPageCount(), 4u);
    EXPECT_EQ(dialog.notebook->GetPageText(3), "More keys");
    EXPECT_TRUE(page->box->GetValue()) << "the page shows the dialog's settings";
    page->box->SetValue(false);
    // Read without pressing OK. If another page writes the same field, the added page has to store
    // after it for false to come out.
    EXPECT_FALSE(dialog.get_settings().global_keys.enabled);

    // Without a control named, the page's first control takes the focus.
    page->problem_text = "Choose another key for Pause.";
    bool focused = false;
    // No page has this index, so the check below fails if the callback never runs.
    int shown_page = -1;
    run_modal(dialog, [&] {
        press_ok(dialog);
        shown_page = dialog.notebook->GetSelection();
        focused = testing::is_focus_of_window(*page->box);
    });
    // The dialog opens on page 0, so index 3 means that the refusal itself turned to the page with
    // the problem.
    EXPECT_EQ(shown_page, 3);
    EXPECT_TRUE(focused);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].message, "Choose another key for Pause.");
}

// Tab goes through the kinds of lines in their order, the events' switch
// among them, and Shift+Tab back.
TEST_F(ReadingDialogTest, TabReachesTheEventsSwitchBetweenTheOtherKinds) {
    ReadingOptionsDialog& dialog = open();
    FilterPage& page = *dialog.filter_page;
    // Several rounds, because handling one event can queue another, as a key press does when it
    // moves the focus.
    const auto settle = [] {
        for (int i = 0; i < 5; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxYield();
        }
    };
    std::vector<std::string> reached;
    const auto focus_name = [&] {
        wxWindow* focus = wxWindow::FindFocus();
        // An empty name is recorded when nothing has the focus, so that the list keeps one entry
        // for each step.
        reached.push_back(focus != nullptr ? focus->GetName().utf8_string() : "");
    };
    run_modal(dialog, [&] {
        // The page has to be shown before its control can take the focus: the dialog opens on
        // another one.
        dialog.notebook->SetSelection(1);
        settle();
        page.memberships_check->SetFocus();
        settle();
        focus_name();
        testing::press_key(dialog, GDK_KEY_Tab);
        settle();
        focus_name();
        testing::press_key(dialog, GDK_KEY_Tab);
        settle();
        focus_name();
        // GTK reports Shift+Tab as this key, not as Tab with a modifier.
        testing::press_key(dialog, GDK_KEY_ISO_Left_Tab, testing::Modifier::shift);
        settle();
        focus_name();
    });
    const std::string events = "Raids, polls, pinned messages and chat modes";
    // Start, Tab, Tab, Shift+Tab: the events' switch is reached once from each side.
    EXPECT_EQ(reached, (std::vector<std::string>{"Memberships", events, "Owner", events}));
}

TEST_F(ReadingDialogTest, ControlPageDownAndUpMoveBetweenThePagesWithTheFocusOnTheShownOne) {
    ReadingOptionsDialog& dialog = open();
    struct Step {
        unsigned key;
        int page;
    };
    const Step steps[] = {{GDK_KEY_Page_Down, 1}, {GDK_KEY_Page_Up, 0}};
    std::vector<int> pages;
    std::vector<bool> focus_on_page;
    run_modal(dialog, [&] {
        // Both steps run in one dialog, the second starting from the page the first arrived at: 0
        // to 1, then back to 0.
        for (const Step& step : steps) {
            testing::press_key(dialog, step.key, testing::Modifier::control);
            wxTheApp->ProcessPendingEvents();
            pages.push_back(dialog.notebook->GetSelection());
            // The focus is on the page tabs or on the shown page, never on a hidden control.
            wxWindow* shown = dialog.notebook->GetCurrentPage();
            // Despite its name this is the native widget of the shown page; the widget that has
            // the focus is window_focus.
            auto* focus = static_cast<GtkWidget*>(shown->GetHandle());
            GtkWidget* window_focus = gtk_window_get_focus(
                GTK_WINDOW(gtk_widget_get_toplevel(static_cast<GtkWidget*>(dialog.GetHandle()))));
            // The null test comes first, as GTK needs a real widget for the ancestor question. A
            // control counts however deep it sits in the page, since the whole chain of parents is
            // searched.
            focus_on_page.push_back(
                window_focus != nullptr &&
                (window_focus == static_cast<GtkWidget*>(dialog.notebook->GetHandle()) ||
                 gtk_widget_is_ancestor(window_focus, focus)));
        }
    });
    // Comparing whole vectors also shows that both steps were run, as a missing one would leave
    // them shorter.
    EXPECT_EQ(pages, (std::vector<int>{1, 0}));
    EXPECT_EQ(focus_on_page, (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace orlune::gui
