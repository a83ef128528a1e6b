// SPDX-License-Identifier: MIT
#include "orlune/gui/options_dialog/options_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "gui/options_dialog/dialog_fixture.h"

namespace orlune::gui {
namespace {

using speech::SpeechSettings;
using testing::items_of;
using testing::OptionsDialogTest;
using testing::settings_with_engine;

// --- Engines and panels ------------------------------------------------------

struct EngineCase {
    const char* name;
    bool sapi5_available;
    // An identifier as kept in the settings, not a label from the combo. It may name an engine the
    // dialog cannot offer: the last row stores "sapi5" while SAPI5 is unavailable and expects
    // "auto".
    const char* stored_engine;
    std::vector<std::string> labels;
    // Compared twice, with the combo's choice and with the engine get_settings() returns, so a
    // fallback has to reach the settings as well as the screen.
    std::string selected;
    bool sapi5_shown;
    bool zavro_shown;
};

// A table test: the script decides whether SAPI5 exists, the stored engine decides which engine
// panel is visible. A stored engine that is not on offer falls back to Auto, for which both engine
// panels stay hidden.
TEST_F(OptionsDialogTest, OffersSapi5OnlyWhenAvailableAndShowsThePanelsOfTheStoredEngine) {
    const EngineCase cases[] = {
        {"auto", true, "auto", {"Auto", "SAPI5", "ZAVRO"}, "auto", false, false},
        {"sapi5", true, "sapi5", {"Auto", "SAPI5", "ZAVRO"}, "sapi5", true, false},
        {"zavro", true, "zavro", {"Auto", "SAPI5", "ZAVRO"}, "zavro", false, true},
        {"sapi5 missing", false, "sapi5", {"Auto", "ZAVRO"}, "auto", false, false},
    };
    for (const EngineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set before open(), because the engine list is checked as it stands right after
        // the dialog is built.
        library.script().sapi5_available = c.sapi5_available;
        SpeechOptionsDialog& dialog = open(settings_with_engine(c.stored_engine));
        EXPECT_EQ(items_of(*dialog.engine_combo), c.labels);
        EXPECT_EQ(speech::engine_identifier(SpeechOptionsDialogTestAccess::selected_engine(dialog)),
                  c.selected);
        // The speech and audio panels stay visible in each row; the two engine panels are what the
        // choice switches.
        EXPECT_TRUE(dialog.speech_panel->IsShown());
        EXPECT_EQ(dialog.sapi5_panel->IsShown(), c.sapi5_shown);
        EXPECT_EQ(dialog.zavro_panel->IsShown(), c.zavro_shown);
        EXPECT_TRUE(dialog.audio_panel->IsShown());
        EXPECT_EQ(speech::engine_identifier(dialog.get_settings().engine), c.selected);
    }
    // A SAPI5 that is simply not there is no error. The last row falls back without a box, unlike
    // a SAPI5 that is offered but fails to load, which the FailingSapi5Load test covers.
    EXPECT_TRUE(recorder.boxes.empty());
}

// The device plays the remote engine's clips; on Linux Auto speaks through the
// speech server's own output, so there the device is greyed while Auto is chosen.
TEST_F(OptionsDialogTest, TheDeviceIsUsableOnlyWhereTheChosenEngineUsesIt) {
    SpeechOptionsDialog& dialog = open(settings_with_engine("auto"));
#ifdef _WIN32
    const bool usable_with_auto = true;
#else
    const bool usable_with_auto = false;
#endif
    EXPECT_EQ(dialog.output_device_combo->IsEnabled(), usable_with_auto);
    choose_engine(dialog, "ZAVRO");
    EXPECT_TRUE(dialog.output_device_combo->IsEnabled());
    // Going back to Auto shows that the enabled state follows each change of engine and is not
    // settled once while the dialog is built.
    choose_engine(dialog, "Auto");
    EXPECT_EQ(dialog.output_device_combo->IsEnabled(), usable_with_auto);
}

// Here SAPI5 is on offer but constructing it fails. The dialog must still open, report the failure
// once and fall back to Auto, leaving SAPI5 marked as not loaded so that a later choice can try
// again.
TEST_F(OptionsDialogTest, FailingSapi5LoadShowsTheBoxWhileBuildingAndOpensWithAuto) {
    library.script().sapi5_construction_fails = true;
    SpeechOptionsDialog& dialog = open(settings_with_engine("sapi5"));

    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].message, "The SAPI5 speech engine could not be initialized.");
    EXPECT_EQ(recorder.boxes[0].caption, "Speech Error");
    // Masking with the two flags checks that both are set and leaves other style bits free.
    EXPECT_EQ(recorder.boxes[0].style & (wxOK | wxICON_ERROR), wxOK | wxICON_ERROR);
    EXPECT_EQ(SpeechOptionsDialogTestAccess::selected_engine(dialog), speech::Engine::automatic);
    EXPECT_FALSE(dialog.sapi5_panel->IsShown());
    EXPECT_FALSE(SpeechOptionsDialogTestAccess::sapi5_loaded(dialog));

    // A failed load is tried again at the next choice of SAPI5, and succeeds once it can.
    library.script().sapi5_construction_fails = false;
    choose_engine(dialog, "SAPI5");
    // Still the one box from the failed load: the successful retry adds none.
    EXPECT_EQ(recorder.boxes.size(), 1u);
    EXPECT_TRUE(SpeechOptionsDialogTestAccess::sapi5_loaded(dialog));
    EXPECT_TRUE(dialog.sapi5_panel->IsShown());
}

// Loading is put off until SAPI5 is chosen, and its result is kept. `probed_with` collects the
// settings of each load, so its size is the number of loads: 0 after opening, 1 after the first
// choice, and still 1 after going to Auto and back.
TEST_F(OptionsDialogTest, ChoosingSapi5LoadsItsVoicesOnceAndFillsTheSliders) {
    library.script().voices = {"Alice", "Bob Voice", "Carol"};
    library.script().bounds.min_rate = -5;
    library.script().bounds.max_rate = 5;
    library.script().bounds.max_volume = 80;
    // Differs from the stored volume of 70 on purpose. The slider must end at 70, which shows that
    // the stored value wins over the library's own 60.
    library.script().initial_volume = 60;
    SpeechSettings stored;
    stored.rate = 3;
    stored.pitch = -4;
    stored.volume = 70;
    stored.output_device = "Headphones";
    SpeechOptionsDialog& dialog = open(stored);
    // The default settings do not select SAPI5, so opening the dialog loads nothing and leaves the
    // voice list empty.
    EXPECT_TRUE(probed_with.empty());
    EXPECT_TRUE(dialog.voice_combo->IsEmpty());

    choose_engine(dialog, "SAPI5");
    ASSERT_EQ(probed_with.size(), 1u);
    // The probe has the stored values on the default device.
    SpeechSettings probe = stored;
    probe.engine = speech::Engine::sapi5;
    // The stored "Headphones" must not reach the probe: loading voices and ranges should not
    // depend on a particular device being present.
    probe.output_device = "Default";
    EXPECT_EQ(probed_with[0], probe);
    EXPECT_EQ(items_of(*dialog.voice_combo),
              (std::vector<std::string>{"Alice", "Bob Voice", "Carol"}));
    // The slider takes the range the library declares, here -5 to 5, and the stored rate of 3 lies
    // inside it and is kept.
    EXPECT_EQ(dialog.rate_ctrl->GetMin(), -5);
    EXPECT_EQ(dialog.rate_ctrl->GetMax(), 5);
    EXPECT_EQ(dialog.rate_ctrl->GetValue(), 3);
    EXPECT_EQ(dialog.pitch_ctrl->GetValue(), -4);
    EXPECT_EQ(dialog.volume_ctrl->GetMax(), 80);
    EXPECT_EQ(dialog.volume_ctrl->GetValue(), 70);

    choose_engine(dialog, "Auto");
    choose_engine(dialog, "SAPI5");
    EXPECT_EQ(probed_with.size(), 1u);
    EXPECT_TRUE(dialog.sapi5_panel->IsShown());
    EXPECT_TRUE(recorder.boxes.empty());
}

struct VoiceCase {
    const char* name;
    std::optional<std::string> initial_voice;  // what the probe uses when the stored one fails
    std::string stored_voice;
    std::vector<std::string> voices;
    // Empty when there is nothing to select; the settings then carry an empty voice too.
    std::string selected;
};

// The choice follows the voice the probe reports, then the first list entry. With "Nobody" stored
// and the probe on "Bob Voice", the second entry is selected, not the first. With the probe on
// "Hidden", which is not in the list, the choice drops to "Alice".
TEST_F(OptionsDialogTest, SelectsTheVoiceTheProbeReportsOrElseTheFirst) {
    const VoiceCase cases[] = {
        {"stored voice installed", "Alice", "Bob Voice", {"Alice", "Bob Voice"}, "Bob Voice"},
        {"stored voice missing", "Bob Voice", "Nobody", {"Alice", "Bob Voice"}, "Bob Voice"},
        {"probe names no voice", std::nullopt, "Nobody", {"Alice", "Bob Voice"}, "Alice"},
        {"probe voice not listed", "Hidden", "", {"Alice", "Bob Voice"}, "Alice"},
        {"no voices", std::nullopt, "", {}, ""},
    };
    for (const VoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        library.script().initial_voice = c.initial_voice;
        library.script().voices = c.voices;
        SpeechSettings stored = settings_with_engine("sapi5");
        stored.voice = c.stored_voice;
        SpeechOptionsDialog& dialog = open(stored);
        EXPECT_EQ(dialog.voice_combo->GetStringSelection().utf8_string(), c.selected);
        // The settings return the voice on show, so a stored name that could not be used, such as
        // "Nobody", is replaced.
        EXPECT_EQ(dialog.get_settings().voice, c.selected);
    }
}

// The controls keep what was entered when the engine changes, but get_settings() reads them for
// SAPI5 alone. For the other engines the stored voice, rate, pitch and volume pass through, so
// trying out SAPI5 values and then picking another engine does not alter them.
TEST_F(OptionsDialogTest, OnlySapi5TakesTheVoiceAndValuesFromItsControls) {
    SpeechSettings stored = settings_with_engine("sapi5");
    stored.voice = "Bob Voice";
    stored.rate = 2;
    stored.pitch = -3;
    stored.volume = 70;
    stored.zavro_uri = "ws://bob@host:7774";
    stored.zavro_voice = "Remote One";
    SpeechOptionsDialog& dialog = open(stored);
    // Each control is moved off its stored value, for instance the rate from 2 to 7, so a result
    // that came from the wrong source shows up.
    dialog.voice_combo->SetSelection(0);
    dialog.rate_ctrl->SetValue(7);
    dialog.pitch_ctrl->SetValue(1);
    dialog.volume_ctrl->SetValue(20);

    const SpeechSettings chosen = dialog.get_settings();
    EXPECT_EQ(chosen.voice, "Alice");
    EXPECT_EQ(chosen.rate, 7);
    EXPECT_EQ(chosen.pitch, 1);
    EXPECT_EQ(chosen.volume, 20);
    EXPECT_EQ(chosen.zavro_voice, "Remote One");

    for (const char* label : {"Auto", "ZAVRO"}) {
        SCOPED_TRACE(label);
        choose_engine(dialog, label);
        // Expects the stored settings with nothing but the engine changed: rate 2, pitch -3 and
        // volume 70 again, although the sliders stand at 7, 1 and 20. The remote URI and voice
        // must survive as well.
        SpeechSettings expected = stored;
        expected.engine = SpeechOptionsDialogTestAccess::selected_engine(dialog);
        EXPECT_EQ(dialog.get_settings(), expected);
    }
}

// --- Output devices ------------------------------------------------------------

struct DeviceCase {
    const char* name;
    // No value means there is no player output at all; an empty list means a player output that
    // reports no devices. Both must leave the SAPI5 outputs usable.
    std::optional<std::vector<std::string>> player;
    // Makes the player's listing fail even though `player` has names, so the names must not appear
    // in the result.
    bool player_fails;
    bool sapi5_available;
    std::vector<speech::testing::FakeDevice> sapi5_devices;
    // Need not be an exact device name: "USB" and "line out" are expected to find "Speakers (USB
    // Audio)" and "Line Out".
    std::string stored;
    std::vector<std::string> listed;
    std::string chosen;
};

// Names are compared by a key that ignores case and punctuation, both to drop duplicates and to
// find the stored device. Player names come first, so their spelling wins over a SAPI5 output with
// the same key. When nothing is found the first entry is chosen, and when both sources yield
// nothing the list holds "Default" alone.
TEST_F(OptionsDialogTest, ListsPlayerDevicesThenSapi5OutputsAndSelectsTheStoredOne) {
    // The first name has blanks to trim, and "headphones!" has the same key as "Headphones", so
    // three names give two entries.
    const std::vector<std::string> player{" Speakers (USB Audio) ", "Headphones", "headphones!"};
    // Of these four, the first repeats a player device, "Broken" is marked as failing and the
    // third is blank, which leaves "Line Out" to be added. Without a player the first is no longer
    // a duplicate and is listed in its own spelling.
    const std::vector<speech::testing::FakeDevice> outputs{
        {"speakers usb audio"}, {"Broken", true}, {"  "}, {"Line Out"}};
    const std::vector<std::string> both{"Speakers (USB Audio)", "Headphones", "Line Out"};
    const DeviceCase cases[] = {
        {"exact name", player, false, true, outputs, "Headphones", both, "Headphones"},
        {"matched by key", player, false, true, outputs, "USB", both, "Speakers (USB Audio)"},
        {"SAPI5 output", player, false, true, outputs, "line out", both, "Line Out"},
        {"no match selects the first", player, false, true, outputs, "HDMI", both,
         "Speakers (USB Audio)"},
        {"no player output",
         std::nullopt,
         false,
         true,
         outputs,
         "Default",
         {"speakers usb audio", "Line Out"},
         "speakers usb audio"},
        {"player fails",
         player,
         true,
         true,
         outputs,
         "Line Out",
         {"speakers usb audio", "Line Out"},
         "Line Out"},
        {"no SAPI5",
         player,
         false,
         false,
         outputs,
         "",
         {"Speakers (USB Audio)", "Headphones"},
         "Speakers (USB Audio)"},
        {"no sources", std::nullopt, false, false, {}, "Speakers", {"Default"}, "Default"},
        {"empty sources", std::vector<std::string>{}, false, true, {}, "", {"Default"}, "Default"},
        {"name not UTF-8",
         std::vector<std::string>{"Caf\xe9 Speakers"},
         false,
         false,
         {},
         "",
         {"Caf\xef\xbf\xbd Speakers"},
         "Caf\xef\xbf\xbd Speakers"},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        player_names = c.player;
        player_fails = c.player_fails;
        library.script().sapi5_available = c.sapi5_available;
        library.script().devices = c.sapi5_devices;
        // The engine stays at its default, so the SAPI5 outputs must be listed even while SAPI5 is
        // not the chosen engine.
        SpeechSettings stored;
        stored.output_device = c.stored;
        SpeechOptionsDialog& dialog = open(stored);
        // In the last row the lone byte 0xE9 is not valid UTF-8 and must come out as U+FFFD, the
        // bytes EF BF BD, instead of losing the whole name.
        EXPECT_EQ(items_of(*dialog.output_device_combo), c.listed);
        EXPECT_EQ(dialog.output_device_combo->GetStringSelection().utf8_string(), c.chosen);
        // The settings take the listed name, not the stored text: "USB" comes back as "Speakers
        // (USB Audio)", and "HDMI", which matches nothing, as the first entry.
        EXPECT_EQ(dialog.get_settings().output_device, c.chosen);
    }
    EXPECT_TRUE(recorder.boxes.empty());
}

// Listing needs a temporary SAPI5 output. It must be stopped, closed and destroyed before the call
// returns, on the failing path too, where the result is an empty list and not an exception.
TEST_F(OptionsDialogTest, Sapi5OutputListingReleasesItsOutputAndStopsAtAFailure) {
    library.script().devices = {{"First"}, {"Second"}};
    EXPECT_EQ(_list_sapi5_output_devices(services()),
              (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(output_log(), (std::vector<std::string>{"sapi5#1 stop", "sapi5#1 close"}));
    ASSERT_EQ(created_with.size(), 1u);
    EXPECT_EQ(created_with[0], settings_with_engine("sapi5"));
    // `alive` counts outputs not yet destroyed, so it catches one that was closed but is still
    // held.
    EXPECT_EQ(library.fake->log->alive, 0);

    library.script().list_devices_fails = true;
    EXPECT_TRUE(_list_sapi5_output_devices(services()).empty());
    EXPECT_EQ(library.fake->log->alive, 0);
}

// --- Remote URI and password -------------------------------------------------

struct UriCase {
    const char* name;
    std::string stored;
    std::string shown_uri;
    // The password exactly as it stands in the URI: "s3cr%40t" is not decoded, so putting it back
    // gives the same URI.
    std::string shown_password;
    // No value leaves the field as the dialog filled it, which differs from typing an empty text.
    std::optional<std::string> typed_uri;
    std::optional<std::string> typed_password;
    std::string result;
};

TEST_F(OptionsDialogTest, ShowsThePasswordOnlyInTheMaskedFieldAndReassemblesTheUri) {
    const UriCase cases[] = {
        {"user and password", "ws://bob:s3cr%40t@host:7774/path?q=1", "ws://bob@host:7774/path?q=1",
         "s3cr%40t", std::nullopt, std::nullopt, "ws://bob:s3cr%40t@host:7774/path?q=1"},
        {"empty user name", "ws://:pw@host", "ws://@host", "pw", std::nullopt, std::nullopt,
         "ws://:pw@host"},
        {"user without password", "wss://bob@host", "wss://bob@host", "", std::nullopt,
         std::nullopt, "wss://bob@host"},
        {"password typed in the field", "ws://bob@host", "ws://bob@host", "", std::nullopt,
         "new:pass", "ws://bob:new:pass@host"},
        {"password typed into the URI wins", "ws://bob:old@host", "ws://bob@host", "old",
         "ws://alice:typed@other", std::nullopt, "ws://alice:typed@other"},
        {"no user information ignores the password", "ws://bob:old@host", "ws://bob@host", "old",
         "  ws://host:7774  ", std::nullopt, "ws://host:7774"},
        {"empty URI", "", "", "", std::nullopt, "pw", ""},
    };
    for (const UriCase& c : cases) {
        SCOPED_TRACE(c.name);
        SpeechSettings stored = settings_with_engine("zavro");
        stored.zavro_uri = c.stored;
        SpeechOptionsDialog& dialog = open(stored);
        EXPECT_EQ(dialog.zavro_uri_ctrl->GetValue().utf8_string(), c.shown_uri);
        EXPECT_EQ(dialog.zavro_password_ctrl->GetValue().utf8_string(), c.shown_password);
        EXPECT_TRUE(dialog.zavro_password_ctrl->HasFlag(wxTE_PASSWORD));
        if (c.typed_uri) {
            dialog.zavro_uri_ctrl->SetValue(wxString::FromUTF8(*c.typed_uri));
        }
        if (c.typed_password) {
            dialog.zavro_password_ctrl->SetValue(wxString::FromUTF8(*c.typed_password));
        }
        EXPECT_EQ(dialog.get_settings().zavro_uri, c.result);
    }
}

// The stored URI is empty, so OK must be refused. The clicks run inside the modal loop, through
// the callback given to run_modal, because whether the dialog is still open and who has the focus
// can be seen only there.
TEST_F(OptionsDialogTest, RefusesOkWithAnUnusableRemoteUriAndKeepsTheDialogOpen) {
    SpeechOptionsDialog& dialog = open(settings_with_engine("zavro"));
    dialog.zavro_password_ctrl->SetValue("hunter2");
    bool open_after_ok = false;
    bool uri_focused = false;

    const int result = testing::OptionsDialogTest::run_modal(dialog, [&] {
        click(*dialog.FindWindow(wxID_OK));
        // Noted now and checked after the loop, when the dialog is no longer modal.
        open_after_ok = dialog.IsModal();
        uri_focused = testing::is_focus_of_window(*dialog.zavro_uri_ctrl);
        // Ends the loop after the refused OK; without it run_modal would have nothing to end it.
        click(*dialog.FindWindow(wxID_CANCEL));
    });

    // Had OK been accepted, the result would have been wxID_OK.
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_TRUE(open_after_ok);
    EXPECT_TRUE(uri_focused);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].message, "Enter a ZAVRO aggregor websocket URI.");
    EXPECT_EQ(recorder.boxes[0].caption, "Speech Error");
    EXPECT_EQ(recorder.boxes[0].style & (wxOK | wxICON_ERROR), wxOK | wxICON_ERROR);
    // The box must belong to the dialog, so that it appears over it and not behind it.
    EXPECT_EQ(recorder.boxes[0].parent, &dialog);
}

TEST_F(OptionsDialogTest, ValidatesTheRemoteUriOnlyForTheRemoteEngine) {
    struct Case {
        const char* label;
        const char* uri;
        // The expected message; no value means that Validate() succeeds and shows nothing.
        std::optional<std::string> box;
    };
    const Case cases[] = {
        {"ZAVRO", "http://bob@host", "ZAVRO aggregor URIs must start with ws:// or wss://."},
        {"ZAVRO", "ws:///path", "ZAVRO aggregor URIs must include a host."},
        {"ZAVRO", "ws://bob@host:7774", std::nullopt},
        {"Auto", "", std::nullopt},
    };
    // One dialog serves all the rows, so each row sets both the engine and the URI. The last shows
    // that an empty URI is no obstacle once Auto is chosen.
    SpeechOptionsDialog& dialog = open(SpeechSettings{});
    dialog.zavro_password_ctrl->SetValue("hunter2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        // Drops the box of the row before, since the checks below count exactly one or none.
        recorder.boxes.clear();
        choose_engine(dialog, c.label);
        dialog.zavro_uri_ctrl->SetValue(c.uri);
        EXPECT_EQ(dialog.Validate(), !c.box.has_value());
        if (c.box) {
            ASSERT_EQ(recorder.boxes.size(), 1u);
            EXPECT_EQ(recorder.boxes[0].message, *c.box);
            // The message may describe the URI but must not repeat the password from the masked
            // field.
            EXPECT_EQ(recorder.boxes[0].message.find("hunter2"), std::string::npos);
        } else {
            EXPECT_TRUE(recorder.boxes.empty());
        }
    }
}

TEST_F(OptionsDialogTest, OkWithAUsableUriEndsTheDialogAndCancelNeverChecks) {
    SpeechSettings stored = settings_with_engine("zavro");
    stored.zavro_uri = "ws://bob:pw@host:7774";
    SpeechOptionsDialog& dialog = open(stored);
    EXPECT_EQ(run_modal(dialog, [&] { click(*dialog.FindWindow(wxID_OK)); }), wxID_OK);
    // The password went into its own field on opening, so equality shows that it was joined to the
    // URI again.
    EXPECT_EQ(dialog.get_settings(), stored);

    // The same dialog is run a second time with a URI that OK would refuse. Cancel must close it
    // without a box.
    dialog.zavro_uri_ctrl->SetValue("");
    EXPECT_EQ(run_modal(dialog, [&] { click(*dialog.FindWindow(wxID_CANCEL)); }), wxID_CANCEL);
    EXPECT_TRUE(recorder.boxes.empty());
}

// --- Voice test ----------------------------------------------------------------

TEST_F(OptionsDialogTest, TestVoiceSpeaksThePhraseWithTheChosenVoiceInterrupting) {
    struct Case {
        const char* name;
        std::vector<std::string> voices;
        std::string phrase;
    };
    const Case cases[] = {
        {"chosen voice", {"Alice", "Bob Voice"}, "This is a test using Bob Voice"},
        {"no voices", {}, "This is a test using the selected voice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library.script().voices = c.voices;
        SpeechSettings stored = settings_with_engine("sapi5");
        // In the row without voices this name is not in the list, so the phrase must use the
        // general wording and not the stored name.
        stored.voice = "Bob Voice";
        SpeechOptionsDialog& dialog = open(stored);
        // Moved after opening, so the test output must be made from the controls as they stand and
        // not from the stored settings.
        dialog.rate_ctrl->SetValue(4);
        click(*dialog.test_button);
        // The log names an output by engine and running number. Loading SAPI5 and listing devices
        // make outputs too, so the number is read right after the click, when the newest is the
        // test's own: with 3 made, "sapi5#3".
        const std::string test_output = "sapi5#" + std::to_string(library.fake->log->made);
        ASSERT_FALSE(created_with.empty());
        EXPECT_EQ(created_with.back(), dialog.get_settings());
        // Checked by itself because the comparison above would also hold if get_settings() ignored
        // the slider.
        EXPECT_EQ(created_with.back().rate, 4);
        EXPECT_EQ(output_log().back(), test_output + " speak! " + c.phrase);
        EXPECT_TRUE(SpeechOptionsDialogTestAccess::holds_test_output(dialog));

        // The next test first lets go of the earlier output.
        click(*dialog.test_button);
        EXPECT_TRUE(logged(test_output + " stop"));
        EXPECT_TRUE(logged(test_output + " close"));
    }
    EXPECT_TRUE(recorder.boxes.empty());
}

// Covers two ways to fail: construction reports an error, whose text is shown, and the service
// returns a null output without an error, for which the dialog has a message of its own.
TEST_F(OptionsDialogTest, FailedVoiceTestShowsTheFailureAndHoldsNoOutput) {
    // Opened before the failure is scripted, so SAPI5 loads normally and just the voice test
    // fails.
    SpeechOptionsDialog& built = open(settings_with_engine("sapi5"));
    library.script().sapi5_construction_fails = true;
    click(*built.test_button);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].message, "The SAPI5 speech engine could not be initialized.");
    EXPECT_EQ(recorder.boxes[0].caption, "Speech Error");
    EXPECT_FALSE(SpeechOptionsDialogTestAccess::holds_test_output(built));

    library.script().sapi5_construction_fails = false;
    SpeechOptionsServices nothing_made = services();
    nothing_made.create_output =
        [real = nothing_made.create_output](
            const SpeechSettings& settings) -> std::unique_ptr<speech::SpeechOutput> {
        // Tells the voice test from the other requests by its voice. No voice is stored here, so
        // loading and device listing ask with an empty one and reach the real service, while the
        // test carries the voice selected in the combo.
        if (settings.engine == speech::Engine::sapi5 && !settings.voice.empty()) {
            return nullptr;  // the voice test: no output and no error
        }
        return real(settings);
    };
    SpeechOptionsDialog& dialog = open_with(settings_with_engine("sapi5"), nothing_made);
    click(*dialog.test_button);
    // The recorder still holds the box from the first half, so the new one is the second.
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[1].message, "The selected speech engine could not be created.");
    EXPECT_FALSE(SpeechOptionsDialogTestAccess::holds_test_output(dialog));
}

TEST_F(OptionsDialogTest, LeavingSapi5OrClosingStopsAPlayingTest) {
    struct Case {
        const char* name;
        std::function<void(SpeechOptionsDialog&)> act;
    };
    const Case cases[] = {
        {"engine changed to Auto", [](SpeechOptionsDialog& d) { choose_engine(d, "Auto"); }},
        {"dialog closed",
         [](SpeechOptionsDialog& d) {
             // Sends the event a window gets when the user closes it. ProcessEvent runs the
             // handlers before it returns, so the checks can follow without an event loop.
             wxCloseEvent close(wxEVT_CLOSE_WINDOW, d.GetId());
             close.SetEventObject(&d);
             close.SetCanVeto(true);
             d.GetEventHandler()->ProcessEvent(close);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeechOptionsDialog& dialog = open(settings_with_engine("sapi5"));
        click(*dialog.test_button);
        // Taken before the action, so the log is searched for this very output.
        const std::string test_output = "sapi5#" + std::to_string(library.fake->log->made);
        ASSERT_TRUE(SpeechOptionsDialogTestAccess::holds_test_output(dialog));
        c.act(dialog);
        EXPECT_FALSE(SpeechOptionsDialogTestAccess::holds_test_output(dialog));
        EXPECT_TRUE(logged(test_output + " stop"));
        EXPECT_TRUE(logged(test_output + " close"));
    }
}

TEST_F(OptionsDialogTest, DestroyingTheDialogReleasesItsTestOutput) {
    SpeechOptionsDialog& dialog = open(settings_with_engine("sapi5"));
    click(*dialog.test_button);
    // Just the test's output is alive: those used for loading and for listing devices were
    // released before.
    ASSERT_EQ(library.fake->log->alive, 1);
    close_dialog();
    EXPECT_EQ(library.fake->log->alive, 0);
    // The final log entry is the close of that same output, so destruction closes it properly and
    // does not merely free it.
    EXPECT_EQ(output_log().back(), "sapi5#" + std::to_string(library.fake->log->made) + " close");
}

// --- The program's own services -------------------------------------------------

class ListedDevicesOutput final : public audio::SoundOutput {
public:
    std::vector<std::string> device_names() override { return {"Speakers", "Headphones"}; }
    void set_device(std::size_t) override {}
    std::unique_ptr<audio::SoundStream> make_stream(const std::uint8_t*, std::size_t) override {
        // No sound is played through this output in the test below; the device names are what
        // counts.
        return nullptr;
    }
    void suspend() noexcept override {}
};

// Uses make_speech_options_services() in place of the fixture's services, to show that it joins
// the three parts: the library gives engines and SAPI5 outputs, the sound output gives the player
// devices, and the URI check refuses an empty URI. The SAPI5 output "speakers" is dropped as a
// duplicate of "Speakers".
TEST_F(OptionsDialogTest, ProgramServicesUseTheInstalledLibraryTheGivenOutputAndTheUriCheck) {
    library.script().devices = {{"Line Out"}, {"speakers"}};
    SpeechSettings stored = settings_with_engine("sapi5");
    stored.output_device = "Headphones";
    SpeechOptionsDialog& dialog = open_with(
        stored,
        make_speech_options_services(library.fake, std::make_shared<ListedDevicesOutput>()));

    EXPECT_EQ(items_of(*dialog.engine_combo), (std::vector<std::string>{"Auto", "SAPI5", "ZAVRO"}));
    EXPECT_EQ(items_of(*dialog.output_device_combo),
              (std::vector<std::string>{"Speakers", "Headphones", "Line Out"}));
    EXPECT_EQ(dialog.get_settings().output_device, "Headphones");
    EXPECT_TRUE(SpeechOptionsDialogTestAccess::sapi5_loaded(dialog));
    choose_engine(dialog, "ZAVRO");
    EXPECT_FALSE(dialog.Validate());
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].message, "Enter a ZAVRO aggregor websocket URI.");
}

}  // namespace
}  // namespace orlune::gui
