// SPDX-License-Identifier: MIT
#pragma once

// The "Voice" page of the reading options (Linux only): the output module,
// voice, rate, pitch and volume of Orlune's own connection to the local speech
// server, apart from the screen reader's, and a button that tries them. A
// module that names each voice with each of its variants (espeak-ng: some 130
// languages times 100 variants, "English (Great Britain)+Adam") is offered as
// a list of voices and a list of variants, never as one list of thousands.
//
// The lists come from the speech server through the services, which answer
// later and on any thread: the page shows "Looking for voices…" until then,
// and says why when the server cannot be asked, keeping the saved values; that
// status is also the description of the module list, the page's first stop. Each
// of rate, pitch and volume is a list of steps of ten from -100 to 100 with
// "Server default" between 0 and 10: one focus stop that a screen reader reads
// as a combo box with its value, the default state plain to hear, and one key
// from the default to the next step either way.
//
// Threads: UI thread only; answers of the services are brought onto it.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orlune/reading/reading_settings.h"
#include "orlune/speech/local_voice.h"
#include "orlune/speech/speech_output_library.h"

namespace orlune::gui {

using LocalVoiceAnswer = std::function<void(speech::OutputResult<speech::LocalVoiceCatalogue>)>;

// What the page asks of the speech side (the speaker's list_local_voices and
// test_local_voice in the program). Neither may wait on the speech server.
struct VoiceServices {
    // Asks for what the local speech server offers; the answer may come on
    // any thread, at once or later, and may come after the page is gone.
    std::function<void(LocalVoiceAnswer answer)> list;
    // Speaks the sample once with the voice, the saved one untouched.
    std::function<void(const speech::LocalVoice& voice, std::string sample)> test;
};

inline constexpr const char* LOOKING_FOR_VOICES = "Looking for voices\u2026";
inline constexpr const char* NO_OUTPUT_MODULE = "The speech server offers no output module.";
inline constexpr const char* SERVER_DEFAULT = "Server default";
inline constexpr const char* VOICE_TEST_PHRASE = "This is a test using ";
inline constexpr const char* DEFAULT_VOICE_NAME = "the server's default voice";
// After a module or voice the server does not offer now.
inline constexpr const char* NOT_OFFERED = " (not offered)";

class VoicePage : public wxPanel {
public:
    VoicePage(wxWindow* parent, const reading::ReadingSettings& settings, VoiceServices services);
    ~VoicePage() override;

    // Puts the chosen voice into the settings; the rest of them is left alone.
    void store(reading::ReadingSettings& settings) const;
    // Why the choice cannot be kept, for the dialog to show; none when it can.
    std::optional<std::string> problem() const;

    // The voice the controls show now.
    speech::LocalVoice chosen() const;

    wxStaticText* status_text = nullptr;
    wxChoice* module_choice = nullptr;
    wxChoice* voice_choice = nullptr;
    wxChoice* variant_choice = nullptr;
    wxChoice* rate_choice = nullptr;
    wxChoice* pitch_choice = nullptr;
    wxChoice* volume_choice = nullptr;
    wxButton* test_button = nullptr;

private:
    struct Listed {
        std::string name;  // empty: the server's default
        bool offered = true;
        std::vector<speech::LocalVoiceEntry> variants{};  // a voice's, by their full names
    };

    void _ask_for_voices();
    void _take_answer(const speech::OutputResult<speech::LocalVoiceCatalogue>& answer);
    // Shows the page's status, "" for none.
    void _show_status(const std::string& status);
    void _fill_modules(const std::string& selected);
    void _fill_voices(const std::string& selected);
    // The variants of the voice selected, the one named `variant` selected.
    void _fill_variants(const std::string& variant);
    void _on_module_changed(wxCommandEvent& event);
    void _on_voice_changed(wxCommandEvent& event);
    void _on_test(wxCommandEvent& event);

    VoiceServices _services;
    speech::LocalVoice _saved;
    std::optional<speech::LocalVoiceCatalogue> _catalogue;
    std::vector<Listed> _modules;  // as module_choice lists them
    std::vector<Listed> _voices;   // as voice_choice lists them
    // Shared with the answer in flight; cleared when the page goes, so that a
    // late answer finds no page.
    std::shared_ptr<VoicePage*> _self;
};

// The text a voice is listed under: its name, then its language and variant
// where the server names them ("nova (en)", "nova (en, f3)").
std::string voice_label(const speech::LocalVoiceEntry& voice);

// A module's voices as the page lists them: each voice with the variants the
// server names after it ("German+Max" for "German"), in the server's order.
struct VoiceGroup {
    speech::LocalVoiceEntry voice;
    std::vector<speech::LocalVoiceEntry> variants;

    bool operator==(const VoiceGroup&) const = default;
};
std::vector<VoiceGroup> group_voices(const std::vector<speech::LocalVoiceEntry>& voices);

// A variant's own part: what the server gives as its variant, else what
// follows the voice's name ("Max" for "German+Max").
std::string variant_label(const speech::LocalVoiceEntry& variant, const std::string& voice);

inline constexpr const char* NO_VARIANT = "None";

}  // namespace orlune::gui
