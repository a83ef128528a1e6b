// SPDX-License-Identifier: MIT
// The "Voice" page under a private X display. The speech side is a seam whose
// answer the test hands over when it likes, from another thread as the
// speaker's speech thread does.

#include "orlune/gui/reading_dialog/voice_page.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "gui/dialog_fixture_support.h"
#include "robustness/resident_memory.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace orlune::gui {
namespace {

using speech::LocalVoice;
using speech::LocalVoiceCatalogue;
using Items = std::vector<std::string>;
using testing::choose_text;
using testing::items_of;

// The first list holds the modules with their voices, the second the voices of the server's
// default module, here the same as those of "espeak-ng". A voice is its name, language and
// variant; the page's labels leave out a variant of "none", so "German (de)" but "nova (en-US,
// f3)".
const LocalVoiceCatalogue CATALOGUE{
    {{"espeak-ng", {{"English (Great Britain)", "en", "none"}, {"German", "de", "none"}}},
     {"second", {{"nova", "en-US", "f3"}}}},
    {{"English (Great Britain)", "en", "none"}, {"German", "de", "none"}},
};

std::string selected(const wxChoice& choice) {
    return choice.GetStringSelection().utf8_string();
}

// Stands in for the speech side. The page asks for its voices through services.list, which merely
// keeps the callback in pending, so a test decides when answer() runs it and can look at the page
// before and after. Requests to speak a sample land in tested.
class VoicePageTest : public ::testing::Test {
protected:
    void SetUp() override { _frame = new wxFrame(nullptr, wxID_ANY, "parent"); }
    void TearDown() override {
        _frame->Destroy();
        wxTheApp->ProcessIdle();
    }

    // The frame owns the page. Opening another page replaces pending as soon as that page asks for
    // its list, so answer() serves the page opened last.
    VoicePage& open(const LocalVoice& saved) {
        reading::ReadingSettings settings;
        settings.local_voice = saved;
        VoiceServices services;
        // Capturing this is sound because TearDown() destroys the frame, and the page with it,
        // while the fixture's members still live.
        services.list = [this](LocalVoiceAnswer answer) { pending = std::move(answer); };
        services.test = [this](const LocalVoice& voice, std::string sample) {
            tested.emplace_back(voice, std::move(sample));
        };
        return *new VoicePage(_frame, settings, std::move(services));
    }

    // Answers from a thread of its own, then lets the UI thread take it.
    void answer(speech::OutputResult<LocalVoiceCatalogue> result) {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(pending);
        // join() keeps the captured references alive for the whole thread, and ensures that
        // whatever the callback queued for the UI thread is there when the pending events are
        // processed.
        std::thread([&] { pending(std::move(result)); }).join();
        wxTheApp->ProcessPendingEvents();
    }

    // Starts from fresh settings, so the voice returned is what the page itself wrote and not a
    // leftover of the saved one.
    static LocalVoice stored(const VoicePage& page) {
        reading::ReadingSettings settings;
        settings.catch_up.enabled = true;  // the rest of the settings stays as it was
        page.store(settings);
        EXPECT_TRUE(settings.catch_up.enabled);
        return settings.local_voice;
    }

    LocalVoiceAnswer pending;
    std::vector<std::pair<LocalVoice, std::string>> tested;
    wxFrame* _frame = nullptr;
};

TEST_F(VoicePageTest, TheListsFillWhenTheServerAnswersAndFollowTheModule) {
    // The fields are module, voice, rate, pitch and volume; std::nullopt leaves a level to the
    // server.
    VoicePage& page = open({"espeak-ng", "German", 20, std::nullopt, -40});
    EXPECT_EQ(page.status_text->GetLabel().utf8_string(), "Looking for voices\u2026");
    // Until then the saved choice is shown, and kept if the dialog closes.
    EXPECT_EQ(items_of(*page.module_choice), (Items{"Server default", "espeak-ng"}));
    // The voice shows as the bare "German" here: its language is not known before the catalogue
    // comes.
    EXPECT_EQ(items_of(*page.voice_choice), (Items{"Server default", "German"}));
    EXPECT_EQ(stored(page), (LocalVoice{"espeak-ng", "German", 20, std::nullopt, -40}));

    answer(CATALOGUE);
    EXPECT_EQ(page.status_text->GetLabel().utf8_string(), "");
    EXPECT_EQ(items_of(*page.module_choice), (Items{"Server default", "espeak-ng", "second"}));
    EXPECT_EQ(selected(*page.module_choice), "espeak-ng");
    EXPECT_EQ(items_of(*page.voice_choice),
              (Items{"Server default", "English (Great Britain) (en)", "German (de)"}));
    // The saved name is matched to the voice and not to the label, so "German" finds the item that
    // now reads "German (de)".
    EXPECT_EQ(selected(*page.voice_choice), "German (de)");
    EXPECT_EQ(page.problem(), std::nullopt);

    choose_text(*page.module_choice, "second");
    EXPECT_EQ(items_of(*page.voice_choice), (Items{"Server default", "nova (en-US, f3)"}));
    // "second" has no voice called German, so the choice falls back to the default. A voice lost
    // by switching modules is not kept as "(not offered)", as a saved one is.
    EXPECT_EQ(selected(*page.voice_choice), "Server default");
    choose_text(*page.voice_choice, "nova (en-US, f3)");
    choose_text(*page.pitch_choice, "-100");
    // The label's "(en-US, f3)" is not stored, just the voice's name. Rate 20 and volume -40 were
    // not touched and come through unchanged.
    EXPECT_EQ(stored(page), (LocalVoice{"second", "nova", 20, -100, -40}));

    // The server's default module lists the default module's voices.
    choose_text(*page.module_choice, "Server default");
    EXPECT_EQ(items_of(*page.voice_choice),
              (Items{"Server default", "English (Great Britain) (en)", "German (de)"}));
    // An empty module name stands for the server's default.
    EXPECT_EQ(stored(page).output_module, "");
}

TEST_F(VoicePageTest, WithoutAServerThePageSaysWhyAndKeepsTheSavedVoice) {
    const LocalVoice saved{"espeak-ng", "German", std::nullopt, 37, std::nullopt};
    VoicePage& page = open(saved);
    answer(speech::OutputError{"The speech server (Speech Dispatcher) is not running."});
    EXPECT_EQ(page.status_text->GetLabel().utf8_string(),
              "The speech server (Speech Dispatcher) is not running.");
    EXPECT_EQ(items_of(*page.module_choice), (Items{"Server default", "espeak-ng"}));
    // A hand-written level off the steps keeps its place among them.
    const Items pitches = items_of(*page.pitch_choice);
    const auto at = std::find(pitches.begin(), pitches.end(), "37");
    ASSERT_NE(at, pitches.end());
    EXPECT_EQ(*(at - 1), "30");
    EXPECT_EQ(*(at + 1), "40");
    EXPECT_EQ(stored(page), saved);
    EXPECT_EQ(page.problem(), std::nullopt);
}

TEST_F(VoicePageTest, ASavedModuleOrVoiceTheServerNoLongerOffersIsMarkedAndHeldBack) {
    // One case loses the module itself, the other a voice within a module that is still offered.
    const struct {
        LocalVoice saved;
        std::string module_item;
        std::string voice_item;
        std::string named;
    } cases[] = {
        {{"gone", "", std::nullopt, std::nullopt, std::nullopt},
         "gone (not offered)",
         "Server default",
         "output module \"gone\""},
        {{"second", "old voice", std::nullopt, std::nullopt, std::nullopt},
         "second",
         "old voice (not offered)",
         "voice \"old voice\""},
    };
    for (const auto& [saved, module_item, voice_item, named] : cases) {
        SCOPED_TRACE(named);
        VoicePage& page = open(saved);
        answer(CATALOGUE);
        EXPECT_EQ(selected(*page.module_choice), module_item);
        EXPECT_EQ(selected(*page.voice_choice), voice_item);
        // Storing does not drop or replace the missing name. It is problem() that reports it.
        EXPECT_EQ(stored(page), saved);
        const auto problem = page.problem();
        ASSERT_TRUE(problem);
        // Looks for the quoted name alone, which leaves the rest of the message free to change.
        EXPECT_NE(problem->find(named), std::string::npos) << *problem;
        choose_text(*page.module_choice, "Server default");
        EXPECT_EQ(page.problem(), std::nullopt);
        // Going back to the default module drops the missing voice as well: in the second case
        // "old voice" must not survive into the stored settings.
        EXPECT_EQ(stored(page), (LocalVoice{}));
        page.Destroy();
    }
}

TEST_F(VoicePageTest, TestVoiceSpeaksTheChoiceShownAndALateAnswerFindsNoPage) {
    VoicePage& page = open({});
    answer(CATALOGUE);
    choose_text(*page.voice_choice, "German (de)");
    choose_text(*page.rate_choice, "50");
    // The click is built by hand and handled before ProcessEvent() returns, so tested can be read
    // straight after.
    wxCommandEvent click(wxEVT_BUTTON, page.test_button->GetId());
    click.SetEventObject(page.test_button);
    page.test_button->GetEventHandler()->ProcessEvent(click);
    ASSERT_EQ(tested.size(), 1u);
    // The module stays empty because the voice was picked from the default module's list; pitch
    // and volume were left at the server's default.
    EXPECT_EQ(tested[0].first, (LocalVoice{"", "German", 50, std::nullopt, std::nullopt}));
    // The sample speaks the voice's name, without the language its label adds.
    EXPECT_EQ(tested[0].second, "This is a test using German.");

    // The dialog closed before the server answered.
    VoicePage& gone = open({});
    // Deleting a child window directly also takes it off its parent's list, so the frame does not
    // delete it a second time. pending still holds this page's callback.
    delete &gone;
    answer(CATALOGUE);  // a use after free shows under the address sanitizer
}

TEST_F(VoicePageTest, AModuleThatNamesEachVoiceWithEachVariantListsThemApart) {
    const std::vector<speech::LocalVoiceEntry> voices{
        {"English (Great Britain)", "en-GB", "none"},
        {"English (Great Britain)+Adam", "en-GB", "Adam"},
        {"German", "de", "none"},
        // A variant the server names only after the voice, and one it
        // lists before it.
        {"German+Max", "de", "none"},
        {"Welsh+Adam", "cy", "Adam"},
        {"Welsh", "cy", "none"},
        // A plus sign with no such voice before it is part of a name.
        {"C+plus", "en", "none"},
        // A variant of a variant stands as a voice of its own.
        {"German+Max+soft", "de", "soft"},
    };
    // Grouping goes by name, not by the variant field: "German+Max" joins German although its
    // variant says "none". The order of the input does not matter either, as "Welsh+Adam" comes
    // before "Welsh" and still ends up under it. "German+Max+soft" would belong to "German+Max",
    // which is a variant itself, so it gets a group of its own.
    EXPECT_EQ(group_voices(voices), (std::vector<VoiceGroup>{{voices[0], {voices[1]}},
                                                             {voices[2], {voices[3]}},
                                                             {voices[5], {voices[4]}},
                                                             {voices[6], {}},
                                                             {voices[7], {}}}));

    // One stored name feeds two lists: "German+Max" must select "German (de)" as the voice and
    // "Max" as the variant.
    VoicePage& page = open({"espeak-ng", "German+Max", std::nullopt, std::nullopt, std::nullopt});
    answer(LocalVoiceCatalogue{{{"espeak-ng", voices}}, {}});
    EXPECT_EQ(items_of(*page.voice_choice),
              (Items{"Server default", "English (Great Britain) (en-GB)", "German (de)",
                     "Welsh (cy)", "C+plus (en)", "German+Max+soft (de, soft)"}));
    EXPECT_EQ(selected(*page.voice_choice), "German (de)");
    // "None" is the voice without a variant; the other items are the part of the name after the
    // plus sign.
    EXPECT_EQ(items_of(*page.variant_choice), (Items{"None", "Max"}));
    EXPECT_EQ(selected(*page.variant_choice), "Max");
    EXPECT_TRUE(page.variant_choice->IsEnabled());

    // Another voice keeps the variant where it has one of the same name.
    choose_text(*page.variant_choice, "None");
    choose_text(*page.voice_choice, "Welsh (cy)");
    choose_text(*page.variant_choice, "Adam");
    // Voice and variant are joined again with a plus sign, giving the name the server itself
    // listed.
    EXPECT_EQ(stored(page).voice, "Welsh+Adam");
    choose_text(*page.voice_choice, "English (Great Britain) (en-GB)");
    EXPECT_EQ(selected(*page.variant_choice), "Adam");
    EXPECT_EQ(stored(page).voice, "English (Great Britain)+Adam");
    choose_text(*page.voice_choice, "German (de)");
    // German has Max but no Adam, so the variant falls back to "None" and the plain voice name is
    // stored.
    EXPECT_EQ(selected(*page.variant_choice), "None");
    EXPECT_EQ(stored(page).voice, "German");
    choose_text(*page.voice_choice, "C+plus (en)");
    // A voice without variants leaves nothing to choose, so the list is greyed.
    EXPECT_FALSE(page.variant_choice->IsEnabled());
    EXPECT_EQ(stored(page).voice, "C+plus");
}

TEST_F(VoicePageTest, ThirteenThousandVoicesBecomeAShortListOfVoicesEachWithItsVariants) {
    // As espeak-ng names them: every language, then every language with
    // every variant.
    std::vector<speech::LocalVoiceEntry> voices;
    for (int language = 0; language < 130; ++language) {
        voices.push_back({"Language " + std::to_string(language), "xx", "none"});
    }
    // 130 languages with 100 variants are 13,000 entries, on top of the 130 plain ones above.
    for (int language = 0; language < 130; ++language) {
        for (int variant = 0; variant < 100; ++variant) {
            voices.push_back(
                {"Language " + std::to_string(language) + "+v" + std::to_string(variant), "xx",
                 "v" + std::to_string(variant)});
        }
    }
    // The last entry of the whole list, so selecting it shows that no part of the list was cut
    // off.
    VoicePage& page =
        open({"espeak-ng", "Language 129+v99", std::nullopt, std::nullopt, std::nullopt});
    answer(LocalVoiceCatalogue{{{"espeak-ng", voices}}, {}});
    // The 130 languages and "Server default".
    EXPECT_EQ(page.voice_choice->GetCount(), 131u);
    EXPECT_EQ(selected(*page.voice_choice), "Language 129 (xx)");
    // The 100 variants and "None".
    EXPECT_EQ(page.variant_choice->GetCount(), 101u);
    EXPECT_EQ(selected(*page.variant_choice), "v99");
}

#ifdef __WXGTK__
// True if the label's accessible object is among the targets of the control's "labelled by"
// relation. The set is a reference of our own and is released before returning.
bool labelled_by(wxWindow& control, wxWindow& label) {
    AtkObject* accessible = gtk_widget_get_accessible(static_cast<GtkWidget*>(control.GetHandle()));
    AtkRelationSet* set = atk_object_ref_relation_set(accessible);
    const bool found = atk_relation_set_contains_target(
        set, ATK_RELATION_LABELLED_BY,
        gtk_widget_get_accessible(static_cast<GtkWidget*>(label.GetHandle())));
    g_object_unref(set);
    return found;
}

AtkObject* accessible_of(wxWindow& control) {
    return gtk_widget_get_accessible(static_cast<GtkWidget*>(control.GetHandle()));
}

// What a screen reader says after the control's name, role and value.
std::string description_of(wxWindow& control) {
    // A control without a description may give a null pointer, which could not be compared as a
    // string.
    const char* text = atk_object_get_description(accessible_of(control));
    return text != nullptr ? text : "";
}

// The status is heard where the focus first lands on the page, and from no
// other control: as the module list's description, never as a label.
TEST_F(VoicePageTest, TheStatusIsTheModuleListsDescriptionAndFollowsTheAnswer) {
    const struct {
        speech::OutputResult<LocalVoiceCatalogue> answer;
        std::string status;
    } cases[] = {
        {CATALOGUE, ""},
        // Said as the library words it: a running server that fails is never "not running".
        {speech::OutputError{"The speech server is not answering."},
         "The speech server is not answering."},
        {LocalVoiceCatalogue{}, "The speech server offers no output module."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        VoicePage& page = open({});
        _frame->Show();
        wxTheApp->ProcessIdle();  // wxGTK relates texts to controls as it orders the tab chain
        EXPECT_EQ(description_of(*page.module_choice), "Looking for voices\u2026");
        // A screen reader hears of the change, and says a new description of
        // the control that has the focus.
        int changes = 0;
        const gulong handler = g_signal_connect_swapped(
            accessible_of(*page.module_choice), "notify::accessible-description",
            G_CALLBACK(+[](int* count) { ++*count; }), &changes);
        answer(c.answer);
        g_signal_handler_disconnect(accessible_of(*page.module_choice), handler);
        EXPECT_EQ(page.status_text->GetLabel().utf8_string(), c.status);
        EXPECT_EQ(description_of(*page.module_choice), c.status);
        EXPECT_GE(changes, 1);
        wxTheApp->ProcessIdle();
        for (wxWindow* control : page.GetChildren()) {
            EXPECT_FALSE(labelled_by(*control, *page.status_text)) << control->GetName();
            if (control != page.module_choice) {
                EXPECT_EQ(description_of(*control), "") << control->GetName();
            }
        }
        page.Destroy();
        wxTheApp->ProcessIdle();
    }
}
#endif

TEST_F(VoicePageTest, EveryControlIsNamedAndLabelled) {
    VoicePage& page = open({});
    const std::pair<wxWindow*, const char*> controls[] = {
        {page.module_choice, "Output module"}, {page.voice_choice, "Voice"},
        {page.variant_choice, "Variant"},      {page.rate_choice, "Rate"},
        {page.pitch_choice, "Pitch"},          {page.volume_choice, "Volume"},
        {page.test_button, "Test voice"},
    };
    for (const auto& [control, caption] : controls) {
        SCOPED_TRACE(caption);
        EXPECT_EQ(control->GetName().utf8_string(), caption);
#ifdef __WXGTK__
        const char* name = atk_object_get_name(
            gtk_widget_get_accessible(static_cast<GtkWidget*>(control->GetHandle())));
        EXPECT_STREQ(name, caption);
#endif
        if (control == page.test_button) {
            EXPECT_EQ(page.test_button->GetLabel(), caption);
            continue;
        }
        const wxWindowList& siblings = page.GetChildren();
        const auto label = std::find_if(siblings.begin(), siblings.end(), [&](wxWindow* w) {
            return dynamic_cast<wxStaticText*>(w) != nullptr && w->GetLabel() == caption;
        });
        ASSERT_NE(label, siblings.end());
#ifdef __WXGTK__
        EXPECT_TRUE(labelled_by(*control, **label));
#endif
    }
    // The levels start at the server's default, one key from a step either
    // way (Down: 10, Up: 0), never at an end of the range.
    for (wxChoice* level : {page.rate_choice, page.pitch_choice, page.volume_choice}) {
        EXPECT_EQ(selected(*level), "Server default");
        EXPECT_EQ(level->GetCount(), 22u);  // the default and -100 to 100 in tens
        const unsigned at = static_cast<unsigned>(level->GetSelection());
        ASSERT_GT(at, 0u);
        ASSERT_LT(at + 1, level->GetCount());
        EXPECT_EQ(level->GetString(at + 1), "10");
        EXPECT_EQ(level->GetString(at - 1), "0");
        EXPECT_EQ(level->GetString(0), "-100");
    }
    // A level chosen reads back as that level; the default as none.
    page.rate_choice->SetSelection(page.rate_choice->GetSelection() + 1);
    EXPECT_EQ(stored(page).rate, 10);
    EXPECT_EQ(stored(page).pitch, std::nullopt);
}

}  // namespace
}  // namespace orlune::gui

namespace orlune::gui {
namespace {

// A server offering many distinct voices (each its own name) in many modules:
// the page takes the answer in one turn of the toolkit loop, however long the
// lists, and the window answers again right after.
TEST_F(VoicePageTest, ListsOfAnyLengthAreTakenInOneShortTurn) {
    // The first pair is the longest list still shown in the menu form.
    const std::pair<int, int> sizes[] = {{1'000, 1'000}, {2'000, 2'000}, {13'000, 2'000},
                                         {100'000, 2'000}};
    for (const auto& [count, modules] : sizes) {
        std::vector<speech::LocalVoiceEntry> voices;
        for (int i = 0; i < count; ++i) {
            voices.push_back({"Voice " + std::to_string(i), "xx", "none"});
        }
        LocalVoiceCatalogue catalogue{{{"hostile", voices}}, {}};
        for (int module = 0; module < modules; ++module) {
            catalogue.modules.push_back({"module " + std::to_string(module), {}});
        }
        VoicePage& page = open({"hostile", "Voice " + std::to_string(count - 1), std::nullopt,
                                std::nullopt, std::nullopt});
        const auto started = std::chrono::steady_clock::now();
        answer(std::move(catalogue));
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(page.voice_choice->GetCount(), static_cast<unsigned>(count) + 1);
        EXPECT_EQ(selected(*page.voice_choice), "Voice " + std::to_string(count - 1) + " (xx)");
        EXPECT_EQ(page.module_choice->GetCount(), static_cast<unsigned>(modules) + 2);
        std::cout << "[ figure ] Voice page, " << count
                  << " voices and " << modules << " modules: the window did not answer for "
                  << std::chrono::duration<double, std::milli>(took).count() << " ms\n";
        if (!orlune::testing::SANITIZED) {
            // Filled row by row, 2,000 took half a second and 100,000 never ended.
            EXPECT_LT(took, std::chrono::seconds(1));
        }
        page.Destroy();
        wxTheApp->ProcessIdle();
    }
}

}  // namespace
}  // namespace orlune::gui
