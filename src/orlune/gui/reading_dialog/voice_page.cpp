// SPDX-License-Identifier: MIT
#include "orlune/gui/reading_dialog/voice_page.h"

#include <wx/app.h>
#include <wx/sizer.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "orlune/gui/accessibility/accessible_names.h"
#include "orlune/gui/accessibility/control_accessible.h"
#include "orlune/gui/accessibility/read_only_choice.h"
#include "orlune/gui/layout.h"
#include "orlune/gui/text/wx_text.h"

namespace orlune::gui {

namespace {

constexpr int LEVEL_STEP = 10;

// A labelled row: the label names the control for a screen reader too.
void add_row(wxWindow* parent, wxBoxSizer* sizer, const wxString& caption, wxWindow* control) {
    _set_control_caption(*control, caption);
    auto* label = new wxStaticText(parent, wxID_ANY, caption);
    relate_label(*label, *control);
    control->SetMinSize(wxSize(DIALOG_CONTROL_WIDTH, control->GetMinSize().GetHeight()));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, SECTION_GAP);
    row->Add(control, 1, wxEXPAND);
    sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, SECTION_PADDING);
}

// The steps with "Server default" in their middle, after 0: one Down from
// the default is one step up, one Up is 0, as a slider's first steps would
// be. A saved value off the steps (a hand-edited file) has its place among
// them.
wxChoice* make_level_choice(wxWindow* parent, const std::optional<int>& saved) {
    std::vector<int> levels;
    for (int level = speech::LOCAL_VOICE_MIN; level <= speech::LOCAL_VOICE_MAX;
         level += LEVEL_STEP) {
        levels.push_back(level);
    }
    std::optional<int> wanted;
    if (saved) {
        wanted = std::clamp(*saved, speech::LOCAL_VOICE_MIN, speech::LOCAL_VOICE_MAX);
        if (std::find(levels.begin(), levels.end(), *wanted) == levels.end()) {
            levels.insert(std::upper_bound(levels.begin(), levels.end(), *wanted), *wanted);
        }
    }
    wxArrayString items;
    int selection = wxNOT_FOUND;
    int default_at = wxNOT_FOUND;
    for (const int level : levels) {
        if (level > 0 && default_at == wxNOT_FOUND) {
            default_at = static_cast<int>(items.size());
            items.Add(SERVER_DEFAULT);
        }
        if (wanted == level) {
            selection = static_cast<int>(items.size());
        }
        items.Add(wxString::Format("%d", level));
    }
    wxChoice* choice = make_read_only_choice(parent, items);
    choice->SetSelection(selection != wxNOT_FOUND ? selection : default_at);
    return choice;
}

std::optional<int> level_of(const wxChoice& choice) {
    const int selection = choice.GetSelection();
    long level = 0;
    // "Server default" is the one item that is not a number.
    if (selection == wxNOT_FOUND ||
        !choice.GetString(static_cast<unsigned>(selection)).ToLong(&level)) {
        return std::nullopt;
    }
    return static_cast<int>(level);
}

const std::vector<speech::LocalVoiceEntry>* voices_of(const speech::LocalVoiceCatalogue& catalogue,
                                                      const std::string& module) {
    if (module.empty()) {
        return &catalogue.default_module_voices;
    }
    for (const speech::LocalModuleVoices& offered : catalogue.modules) {
        if (offered.module == module) {
            return &offered.voices;
        }
    }
    return nullptr;
}

}  // namespace

std::string voice_label(const speech::LocalVoiceEntry& voice) {
    std::vector<std::string> details;
    for (const std::string& detail : {voice.language, voice.variant}) {
        if (!detail.empty() && detail != "none") {
            details.push_back(detail);
        }
    }
    std::string label = voice.name;
    for (std::size_t i = 0; i < details.size(); ++i) {
        label += (i == 0 ? " (" : ", ") + details[i];
    }
    return details.empty() ? label : label + ")";
}

std::vector<VoiceGroup> group_voices(const std::vector<speech::LocalVoiceEntry>& voices) {
    // Some 13,000 names from espeak-ng: looked up, never searched one by one.
    std::unordered_set<std::string> names;
    for (const speech::LocalVoiceEntry& voice : voices) {
        names.insert(voice.name);
    }
    const auto base_of = [&](const std::string& name) -> std::optional<std::string> {
        const std::size_t plus = name.rfind('+');
        if (plus == std::string::npos || plus == 0 || plus + 1 == name.size()) {
            return std::nullopt;
        }
        std::string base = name.substr(0, plus);
        return names.count(base) != 0 ? std::optional(std::move(base)) : std::nullopt;
    };
    std::vector<VoiceGroup> groups;
    std::unordered_map<std::string, std::size_t> group_at;
    for (const speech::LocalVoiceEntry& voice : voices) {
        if (!base_of(voice.name) && group_at.emplace(voice.name, groups.size()).second) {
            groups.push_back({voice, {}});
        }
    }
    // A variant may come before its voice in the server's list. One whose
    // voice is itself a variant ("A+b+c") is listed as a voice of its own.
    for (const speech::LocalVoiceEntry& voice : voices) {
        if (const auto base = base_of(voice.name)) {
            if (const auto group = group_at.find(*base); group != group_at.end()) {
                groups[group->second].variants.push_back(voice);
            } else {
                groups.push_back({voice, {}});
            }
        }
    }
    return groups;
}

std::string variant_label(const speech::LocalVoiceEntry& variant, const std::string& voice) {
    if (!variant.variant.empty() && variant.variant != "none") {
        return variant.variant;
    }
    return variant.name.size() > voice.size() + 1 ? variant.name.substr(voice.size() + 1)
                                                  : variant.name;
}

VoicePage::VoicePage(wxWindow* parent, const reading::ReadingSettings& settings,
                     VoiceServices services)
    : wxPanel(parent),
      _services(std::move(services)),
      _saved(settings.local_voice),
      _self(std::make_shared<VoicePage*>(this)) {
    SetName("Voice");
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    status_text = make_unrelated_text(this, wxString());
    status_text->SetName("Voice list status");
    sizer->Add(status_text, 0, wxEXPAND | wxALL, SECTION_PADDING);

    module_choice = make_read_only_choice(this);
    add_row(this, sizer, "Output module", module_choice);
    voice_choice = make_read_only_choice(this);
    add_row(this, sizer, "Voice", voice_choice);
    variant_choice = make_read_only_choice(this);
    add_row(this, sizer, "Variant", variant_choice);
    rate_choice = make_level_choice(this, _saved.rate);
    add_row(this, sizer, "Rate", rate_choice);
    pitch_choice = make_level_choice(this, _saved.pitch);
    add_row(this, sizer, "Pitch", pitch_choice);
    volume_choice = make_level_choice(this, _saved.volume);
    add_row(this, sizer, "Volume", volume_choice);

    test_button = new wxButton(this, wxID_ANY, "Test voice");
    test_button->SetName("Test voice");
    auto* test_row = new wxBoxSizer(wxHORIZONTAL);
    test_row->AddStretchSpacer(1);
    test_row->Add(test_button, 0);
    sizer->Add(test_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, SECTION_PADDING);
    SetSizer(sizer);

    for (wxChoice* choice :
         {module_choice, voice_choice, variant_choice, rate_choice, pitch_choice, volume_choice}) {
        set_combo_expanded(*choice, false);
    }
    _show_status(LOOKING_FOR_VOICES);
    // Until the server answers, the lists hold the saved values, so that
    // closing the dialog at once keeps them.
    _fill_modules(_saved.output_module);
    _fill_voices(_saved.voice);
    module_choice->Bind(read_only_choice_selected_event(), &VoicePage::_on_module_changed, this);
    voice_choice->Bind(read_only_choice_selected_event(), &VoicePage::_on_voice_changed, this);
    test_button->Bind(wxEVT_BUTTON, &VoicePage::_on_test, this);
    _ask_for_voices();
}

VoicePage::~VoicePage() {
    *_self = nullptr;
}

void VoicePage::_ask_for_voices() {
    if (!_services.list) {
        _take_answer(speech::OutputError{"no speech server is connected"});
        return;
    }
    std::weak_ptr<VoicePage*> self = _self;
    _services.list([self](speech::OutputResult<speech::LocalVoiceCatalogue> answer) {
        // Any thread: the page is looked at only on the UI thread, where it is
        // also destroyed.
        wxTheApp->CallAfter([self, answer = std::move(answer)] {
            if (const auto page = self.lock(); page && *page != nullptr) {
                (*page)->_take_answer(answer);
            }
        });
    });
}

void VoicePage::_take_answer(const speech::OutputResult<speech::LocalVoiceCatalogue>& answer) {
    // What the user chose meanwhile is kept.
    const speech::LocalVoice current = chosen();
    if (!answer) {
        // The failure as the library words it: "not running" only when it
        // is not, "not answering" or a refused list otherwise.
        _show_status(answer.error().message);
        return;
    }
    _catalogue = answer.value();
    _fill_modules(current.output_module);
    _fill_voices(current.voice);
    _show_status(_catalogue->modules.empty() ? NO_OUTPUT_MODULE : "");
}

// The status is the module list's description too (a tooltip on GTK): said
// as the focus reaches the first control of the page, where the text itself
// is never visited. A status that changes while the list has the focus is
// said at once by a screen reader that follows the focused control's
// description, and by none elsewhere: the answer comes once, soon after the
// dialog opens, so nothing is said over and over.
void VoicePage::_show_status(const std::string& status) {
    status_text->SetLabelText(to_wx(status));
    if (status.empty()) {
        module_choice->UnsetToolTip();
    } else {
        module_choice->SetToolTip(to_wx(status));
    }
    Layout();
}

void VoicePage::_fill_modules(const std::string& selected) {
    _modules = {{"", true}};
    if (_catalogue) {
        for (const speech::LocalModuleVoices& offered : _catalogue->modules) {
            _modules.push_back({offered.module, true});
        }
    }
    const bool listed = std::any_of(_modules.begin(), _modules.end(),
                                    [&](const Listed& module) { return module.name == selected; });
    if (!listed) {
        _modules.push_back({selected, !_catalogue});
    }
    wxArrayString items;
    int selection = 0;
    for (std::size_t i = 0; i < _modules.size(); ++i) {
        const Listed& module = _modules[i];
        items.Add(module.name.empty() ? wxString(SERVER_DEFAULT)
                                      : to_wx(module.name + (module.offered ? "" : NOT_OFFERED)));
        if (module.name == selected) {
            selection = static_cast<int>(i);
        }
    }
    set_read_only_choice_items(*module_choice, items);
    module_choice->SetSelection(selection);
}

void VoicePage::_fill_voices(const std::string& selected) {
    const std::string module = chosen().output_module;
    const std::vector<speech::LocalVoiceEntry>* offered =
        _catalogue ? voices_of(*_catalogue, module) : nullptr;
    _voices = {{"", true}};
    wxArrayString items;
    items.Add(SERVER_DEFAULT);
    int selection = 0;
    std::string variant;
    if (offered != nullptr) {
        for (VoiceGroup& group : group_voices(*offered)) {
            if (group.voice.name == selected) {
                selection = static_cast<int>(_voices.size());
            }
            for (const speech::LocalVoiceEntry& entry : group.variants) {
                if (entry.name == selected) {
                    selection = static_cast<int>(_voices.size());
                    variant = entry.name;
                }
            }
            items.Add(to_wx(voice_label(group.voice)));
            _voices.push_back({group.voice.name, true, std::move(group.variants)});
        }
    }
    if (!selected.empty() && selection == 0) {
        // Unknown yet, or gone from the server: kept, and said so once known.
        const bool known = _catalogue && offered != nullptr;
        selection = static_cast<int>(_voices.size());
        _voices.push_back({selected, !known});
        items.Add(to_wx(selected + (known ? NOT_OFFERED : "")));
    }
    set_read_only_choice_items(*voice_choice, items);
    voice_choice->SetSelection(selection);
    _fill_variants(variant);
}

void VoicePage::_fill_variants(const std::string& variant) {
    const int selection = voice_choice->GetSelection();
    const Listed* voice = selection > 0 ? &_voices[static_cast<std::size_t>(selection)] : nullptr;
    wxArrayString items;
    items.Add(NO_VARIANT);
    int selected_variant = 0;
    if (voice != nullptr) {
        for (std::size_t i = 0; i < voice->variants.size(); ++i) {
            items.Add(to_wx(variant_label(voice->variants[i], voice->name)));
            if (voice->variants[i].name == variant) {
                selected_variant = static_cast<int>(i) + 1;
            }
        }
    }
    set_read_only_choice_items(*variant_choice, items);
    variant_choice->SetSelection(selected_variant);
    // Most modules name no variants: the list then has nothing to offer.
    variant_choice->Enable(items.size() > 1);
}

void VoicePage::_on_module_changed(wxCommandEvent&) {
    // A voice belongs to its module: another module starts at its default
    // unless it offers a voice of the same name.
    const std::string voice = chosen().voice;
    const std::vector<speech::LocalVoiceEntry>* offered =
        _catalogue ? voices_of(*_catalogue, chosen().output_module) : nullptr;
    const bool kept = offered != nullptr && std::any_of(offered->begin(), offered->end(),
                                                        [&](const speech::LocalVoiceEntry& v) {
                                                            return v.name == voice;
                                                        });
    _fill_voices(kept ? voice : std::string());
}

void VoicePage::_on_voice_changed(wxCommandEvent&) {
    // The same variant of another voice, where it has one ("+Max" of each
    // language), so that trying languages keeps the sound chosen.
    const int previous = variant_choice->GetSelection();
    const std::string label =
        previous > 0 ? variant_choice->GetString(static_cast<unsigned>(previous)).utf8_string()
                     : std::string();
    const int selection = voice_choice->GetSelection();
    std::string variant;
    if (selection > 0 && !label.empty()) {
        const Listed& voice = _voices[static_cast<std::size_t>(selection)];
        for (const speech::LocalVoiceEntry& entry : voice.variants) {
            if (variant_label(entry, voice.name) == label) {
                variant = entry.name;
            }
        }
    }
    _fill_variants(variant);
}

void VoicePage::_on_test(wxCommandEvent&) {
    if (!_services.test) {
        return;
    }
    const speech::LocalVoice voice = chosen();
    _services.test(voice, std::string(VOICE_TEST_PHRASE) +
                              (voice.voice.empty() ? DEFAULT_VOICE_NAME : voice.voice) + ".");
}

speech::LocalVoice VoicePage::chosen() const {
    speech::LocalVoice voice;
    const auto name_at = [](const std::vector<Listed>& listed, int selection) {
        return selection > 0 && static_cast<std::size_t>(selection) < listed.size()
                   ? listed[static_cast<std::size_t>(selection)].name
                   : std::string();
    };
    voice.output_module = name_at(_modules, module_choice->GetSelection());
    voice.voice = name_at(_voices, voice_choice->GetSelection());
    const int variant = variant_choice->GetSelection();
    if (const int selection = voice_choice->GetSelection(); selection > 0 && variant > 0) {
        const Listed& listed = _voices[static_cast<std::size_t>(selection)];
        if (static_cast<std::size_t>(variant) <= listed.variants.size()) {
            voice.voice = listed.variants[static_cast<std::size_t>(variant) - 1].name;
        }
    }
    voice.rate = level_of(*rate_choice);
    voice.pitch = level_of(*pitch_choice);
    voice.volume = level_of(*volume_choice);
    return voice;
}

void VoicePage::store(reading::ReadingSettings& settings) const {
    settings.local_voice = chosen();
}

std::optional<std::string> VoicePage::problem() const {
    const auto gone = [](const std::vector<Listed>& listed, int selection) {
        return selection > 0 && static_cast<std::size_t>(selection) < listed.size() &&
               !listed[static_cast<std::size_t>(selection)].offered;
    };
    if (!_catalogue) {
        return std::nullopt;  // nothing known to hold against the choice
    }
    const speech::LocalVoice voice = chosen();
    if (gone(_modules, module_choice->GetSelection())) {
        return "The speech server does not offer the output module \"" + voice.output_module +
               "\". Choose another one or \"Server default\".";
    }
    if (gone(_voices, voice_choice->GetSelection())) {
        return "The speech server does not offer the voice \"" + voice.voice +
               "\". Choose another one or \"Server default\".";
    }
    return std::nullopt;
}

}  // namespace orlune::gui
