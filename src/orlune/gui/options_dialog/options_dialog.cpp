// SPDX-License-Identifier: MIT
#include "orlune/gui/options_dialog/options_dialog.h"

#ifdef __WXMSW__
#include <wx/msw/wrapwin.h>
#endif

#include <wx/stattext.h>

#include <optional>
#include <stdexcept>

#include "orlune/common/device_names.h"
#include "orlune/common/errors.h"
#include "orlune/common/text.h"
#include "orlune/gui/accessibility/accessible_names.h"
#include "orlune/gui/accessibility/control_accessible.h"
#include "orlune/gui/accessibility/message_box.h"
#include "orlune/gui/accessibility/read_only_choice.h"
#include "orlune/gui/layout.h"
#include "orlune/gui/text/wx_text.h"
#include "orlune/speech/speech_outputs.h"

namespace orlune::gui {

namespace {

using speech::Engine;
using speech::SpeechSettings;

// Edits a copy of the speech settings in a modal dialog with one panel per topic, showing the
// SAPI5 or ZAVRO panel to match the chosen engine. The constructor fills the controls from the
// normalised copy, and get_settings reads them back over that copy, so what no control supplied
// keeps its earlier value. SAPI5 voices and ranges are loaded the first time that engine is
// selected; until then its controls hold placeholders that must not be read. A test output made by
// the Test button stays in the dialog until the next test, a change of engine, closing or
// destruction releases it.
constexpr long SLIDER_STYLE = wxSL_HORIZONTAL | wxSL_AUTOTICKS | wxSL_VALUE_LABEL;

const char NO_OUTPUT_MESSAGE[] = "The selected speech engine could not be created.";
#ifdef _WIN32
// Where Auto sends chat on Windows, which has several routes to choose from.
const char AUTO_ENGINE_DESCRIPTION[] =
    "Auto: chat goes to NVDA, else to JAWS, else to another running screen reader, and to the "
    "system voice when none runs.";
#endif
// The voice name is appended directly, hence the space at the end: a voice called "Anna" gives
// "This is a test using Anna".
const char TEST_PHRASE[] = "This is a test using ";
const char UNNAMED_VOICE[] = "the selected voice";
const char SPEECH_ERROR_TITLE[] = "Speech Error";
const char PASSWORD_CAPTION[] = "ZAVRO password";
const char URI_HINT[] = "ws://username@host:7774";

}  // namespace

// The order matters: the builders read _settings and _engine_choices, so both are set first, and
// the sizer must be in place before _update_visible_controls fits the dialog to it. Selecting from
// code raises no selection event, so that update is called by hand.
SpeechOptionsDialog::SpeechOptionsDialog(wxWindow* parent, const SpeechSettings& settings,
                                         SpeechOptionsServices services)
    : wxDialog(parent, wxID_ANY, "Options"), _services(std::move(services)) {
    SetName("Options");
    _set_accessible_label(*this, "Options");

    // Without a bounds service the default SettingBounds apply; the SAPI5 sliders later take the
    // bounds that come with the loaded voices.
    _settings = speech::normalize_speech_settings(
        settings, _services.setting_bounds ? _services.setting_bounds() : speech::SettingBounds{});
    _engine_choices = _services.engine_choices();

    _build_speech_panel();
    _build_sapi5_panel();
    _build_zavro_panel();
    _build_audio_panel();

    auto* root = new wxBoxSizer(wxVERTICAL);
    root->Add(speech_panel, 0, wxEXPAND | wxALL, SECTION_GAP);
    root->Add(sapi5_panel, 0, wxEXPAND | wxALL, SECTION_GAP);
    root->Add(zavro_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, SECTION_GAP);
    root->Add(audio_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, SECTION_GAP);
    root->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, SECTION_GAP);
    SetSizer(root);

    engine_combo->Bind(read_only_choice_selected_event(), &SpeechOptionsDialog::on_engine_changed,
                       this);
    _bind_combo_accessibility_state({engine_combo, voice_combo, output_device_combo});
    test_button->Bind(wxEVT_BUTTON, &SpeechOptionsDialog::on_test_voice, this);
    Bind(wxEVT_CLOSE_WINDOW, &SpeechOptionsDialog::on_close, this);

    _select_engine(_settings.engine);
    _select_output_device(_settings.output_device);
    _update_visible_controls();

    Fit();
    // The size at opening becomes the minimum, measured with just the panels of the initially
    // selected engine shown.
    SetMinSize(GetSize());
    CentreOnParent();

    // Pending calls die with the dialog, so this never reaches a destroyed combo.
    CallAfter([this] { engine_combo->SetFocus(); });
}

// OK and Cancel end the modal loop without a close event, so on_close does not run for them and
// the test output is released here.
SpeechOptionsDialog::~SpeechOptionsDialog() {
    _release_test_output();
}

void SpeechOptionsDialog::_build_speech_panel() {
    speech_panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxArrayString labels;
    // One label per choice, in the same order and with none skipped: _select_engine and
    // _selected_engine use a combo position directly as an index into _engine_choices.
    for (const EngineChoice& choice : _engine_choices) {
        labels.Add(to_wx(std::string(choice.label)));
    }
    engine_combo = make_read_only_choice(speech_panel, labels);
#ifdef _WIN32
    // Where Auto sends chat, so that a user knows which voice to expect.
    engine_combo->SetToolTip(AUTO_ENGINE_DESCRIPTION);
#endif
    _set_control_caption(*engine_combo, "Speech engine");
    _add_labeled_control(speech_panel, sizer, "Speech engine", engine_combo);
    speech_panel->SetSizer(sizer);
}

void SpeechOptionsDialog::_build_sapi5_panel() {
    sapi5_panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    voice_combo = make_read_only_choice(sapi5_panel, wxArrayString());
    _set_control_caption(*voice_combo, "Voice");
    // The ranges and values given to these three sliders are placeholders until
    // _ensure_sapi5_loaded sets the real ones.
    rate_ctrl = new wxSlider(sapi5_panel, wxID_ANY, speech::DEFAULT_RATE, -10, 10,
                             wxDefaultPosition, wxDefaultSize, SLIDER_STYLE);
    _set_control_caption(*rate_ctrl, "Rate");
    pitch_ctrl = new wxSlider(sapi5_panel, wxID_ANY, speech::DEFAULT_SPEECH_PITCH, -10, 10,
                              wxDefaultPosition, wxDefaultSize, SLIDER_STYLE);
    _set_control_caption(*pitch_ctrl, "Pitch");
    volume_ctrl = new wxSlider(sapi5_panel, wxID_ANY, speech::DEFAULT_VOLUME, 0, 100,
                               wxDefaultPosition, wxDefaultSize, SLIDER_STYLE);
    _set_control_caption(*volume_ctrl, "Volume");
    test_button = new wxButton(sapi5_panel, wxID_ANY, "Test voice");
    test_button->SetName("Test voice");

    _add_labeled_control(sapi5_panel, sizer, "Voice", voice_combo);
    _add_labeled_control(sapi5_panel, sizer, "Rate", rate_ctrl);
    _add_labeled_control(sapi5_panel, sizer, "Pitch", pitch_ctrl);
    _add_labeled_control(sapi5_panel, sizer, "Volume", volume_ctrl);

    auto* test_row = new wxBoxSizer(wxHORIZONTAL);
    test_row->AddStretchSpacer(1);
    test_row->Add(test_button, 0);
    sizer->Add(test_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, SECTION_PADDING);
    sapi5_panel->SetSizer(sizer);
}

void SpeechOptionsDialog::_build_zavro_panel() {
    zavro_panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    // The URI field never shows the password; the masked field holds it.
    const auto split = speech::internal::split_uri_password(_settings.zavro_uri);
    // A URI without a password leaves the masked field empty, and get_settings then passes the URI
    // on as typed, apart from trimming.
    const std::string password = split.password.value_or(std::string());

    zavro_uri_ctrl = new wxTextCtrl(zavro_panel, wxID_ANY, to_wx(split.uri));
    zavro_uri_ctrl->SetMinSize(wxSize(DIALOG_CONTROL_WIDTH, -1));
    set_example_hint(*zavro_uri_ctrl, URI_HINT);
    _set_control_caption(*zavro_uri_ctrl, "ZAVRO aggregor URI");
    _add_labeled_control(zavro_panel, sizer, "ZAVRO aggregor URI", zavro_uri_ctrl);

    zavro_password_ctrl = new wxTextCtrl(zavro_panel, wxID_ANY, to_wx(password), wxDefaultPosition,
                                         wxDefaultSize, wxTE_PASSWORD);
    // A name only, no wrapper: nothing may report the masked text as a value.
    set_control_name(*zavro_password_ctrl, PASSWORD_CAPTION);
    _add_labeled_control(zavro_panel, sizer, PASSWORD_CAPTION, zavro_password_ctrl);
    zavro_panel->SetSizer(sizer);
}

void SpeechOptionsDialog::_build_audio_panel() {
    audio_panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxArrayString devices;
    // The devices are listed once, while the dialog is being built, so one connected later appears
    // when the dialog is next opened. The listing runs on the calling thread and creates a SAPI5
    // output on the way.
    for (const std::string& name : _list_audio_output_devices(_services)) {
        devices.Add(to_wx(name));
    }
    output_device_combo = make_read_only_choice(audio_panel, devices);
    _set_control_caption(*output_device_combo, "Audio output device");
    _add_labeled_control(audio_panel, sizer, "Audio output device", output_device_combo);
    audio_panel->SetSizer(sizer);
}

// Reads the controls without changing anything, so Validate and the voice test can call it while
// the dialog is open. It starts from _settings, which is why the stored voice, rate, pitch and
// volume survive when another engine is chosen.
SpeechSettings SpeechOptionsDialog::get_settings() const {
    SpeechSettings result = _settings;
    result.engine = _selected_engine();

    result.output_device = common::trim(from_wx(output_device_combo->GetStringSelection()));
    if (result.output_device.empty()) {
        result.output_device = std::string(speech::DEFAULT_OUTPUT_DEVICE);
    }

    // A password typed into the URI itself wins; a URI without user
    // information takes no password.
    result.zavro_uri = common::trim(from_wx(zavro_uri_ctrl->GetValue()));
    const wxString password = zavro_password_ctrl->GetValue();
    if (!password.empty()) {
        result.zavro_uri =
            speech::internal::insert_uri_password(result.zavro_uri, from_wx(password));
    }

    // Both conditions are needed: before loading, the voice list is empty and the sliders show
    // defaults, and copying those would wipe the stored voice and levels.
    if (result.engine == Engine::sapi5 && _sapi5_loaded) {
        result.voice = common::trim(from_wx(voice_combo->GetStringSelection()));
        result.rate = rate_ctrl->GetValue();
        result.pitch = pitch_ctrl->GetValue();
        result.volume = volume_ctrl->GetValue();
    }
    return result;
}

// The toolkit calls this when OK is pressed, and false keeps the dialog open with what was typed.
// The URI is checked just for the ZAVRO engine, so an unfinished one does not stop the user from
// choosing another engine.
bool SpeechOptionsDialog::Validate() {
    if (!wxDialog::Validate()) {
        return false;
    }
    const SpeechSettings settings = get_settings();
    if (settings.engine == Engine::zavro) {
        if (const auto error = _services.validate_zavro_uri(settings.zavro_uri)) {
            _show_speech_error(*error);
            zavro_uri_ctrl->SetFocus();
            return false;
        }
    }
    return true;
}

void SpeechOptionsDialog::on_engine_changed(wxCommandEvent& /*event*/) {
    // The Test button is hidden together with the SAPI5 panel, so an output left from a test has
    // no further use.
    if (_selected_engine() != Engine::sapi5) {
        _release_test_output();
    }
    _update_visible_controls();
}

void SpeechOptionsDialog::on_combo_dropdown(wxCommandEvent& event) {
    if (auto* combo = dynamic_cast<wxChoice*>(event.GetEventObject())) {
        set_combo_expanded(*combo, true);
    }
    // Skipping lets the event go on to the control's own handling; here it only updates the
    // expanded state told to assistive technology.
    event.Skip();
}

void SpeechOptionsDialog::on_combo_closeup(wxCommandEvent& event) {
    if (auto* combo = dynamic_cast<wxChoice*>(event.GetEventObject())) {
        set_combo_expanded(*combo, false);
    }
    event.Skip();
}

// Speaks with the settings as they stand in the controls, before OK. Both ways of failing, an
// exception and an error returned by speak, end up in one message, shown after the try block so
// that the modal box does not run inside the exception handler.
void SpeechOptionsDialog::on_test_voice(wxCommandEvent& /*event*/) {
    std::optional<std::string> failure;
    try {
        const SpeechSettings settings = get_settings();
        // The earlier test output goes before the new one is made, so two of them never exist at
        // once.
        _release_test_output();
        _test_output = _services.create_output(settings);
        // An empty result is turned into an exception, so it takes the same path to the message
        // box as an output that failed with its own error.
        if (!_test_output) {
            throw std::runtime_error(NO_OUTPUT_MESSAGE);
        }
        std::string voice_name = common::trim(settings.voice);
        if (voice_name.empty()) {
            voice_name = UNNAMED_VOICE;
        }
        if (const auto spoken = _test_output->speak(TEST_PHRASE + voice_name, true); !spoken) {
            failure = spoken.error().message;
        }
    } catch (...) {
        failure = common::describe_current_exception();
    }
    if (failure) {
        _release_test_output();
        _show_speech_error(*failure);
    }
}

void SpeechOptionsDialog::on_close(wxCloseEvent& event) {
    _release_test_output();
    event.Skip();  // the default handling ends the modal dialog as Cancel does
}

// Fills the SAPI5 controls once per dialog. Loading comes before any control is touched and the
// flag is set last, so an exception leaves the flag false and the next selection of SAPI5 tries
// again. Later calls return at once and keep the user's edits.
void SpeechOptionsDialog::_ensure_sapi5_loaded() {
    if (_sapi5_loaded) {
        return;
    }
    SpeechSettings probe = _settings;
    probe.engine = Engine::sapi5;
    // The default device stands in for the stored one, so that reading the voices does not depend
    // on a device that may no longer be there.
    probe.output_device = std::string(speech::DEFAULT_OUTPUT_DEVICE);
    const speech::Sapi5SettingsState state = _services.load_sapi5_state(probe);

    wxArrayString voices;
    for (const std::string& voice : state.voices) {
        voices.Add(to_wx(voice));
    }
    voice_combo->Set(voices);
    // The stored voice is looked up with case respected. If it is empty or not found, the first
    // voice is selected; with no voices at all, nothing is.
    const int current =
        state.voice.empty() ? wxNOT_FOUND : voice_combo->FindString(to_wx(state.voice), true);
    if (current != wxNOT_FOUND) {
        voice_combo->SetSelection(current);
    } else if (!voices.empty()) {
        voice_combo->SetSelection(0);
    }

    const speech::SettingBounds& bounds = state.bounds;
    // The range goes before the value, because a slider holds its value within the range it has at
    // that moment: with -10 to 10 still set, a rate of 50 would not be kept.
    rate_ctrl->SetRange(bounds.min_rate, bounds.max_rate);
    rate_ctrl->SetValue(state.rate);
    pitch_ctrl->SetRange(bounds.min_pitch, bounds.max_pitch);
    pitch_ctrl->SetValue(state.pitch);
    volume_ctrl->SetRange(bounds.min_volume, bounds.max_volume);
    volume_ctrl->SetValue(state.volume);
    _sapi5_loaded = true;
}

// An engine that is not among the choices falls back to Auto; if that is not offered either, the
// selection stays as it was.
void SpeechOptionsDialog::_select_engine(Engine engine) {
    auto find = [this](Engine wanted) -> int {
        for (std::size_t i = 0; i < _engine_choices.size(); ++i) {
            if (_engine_choices[i].engine == wanted) {
                return static_cast<int>(i);
            }
        }
        return wxNOT_FOUND;
    };
    int position = find(engine);
    if (position == wxNOT_FOUND) {
        position = find(Engine::automatic);
    }
    if (position != wxNOT_FOUND) {
        engine_combo->SetSelection(position);
    }
}

Engine SpeechOptionsDialog::_selected_engine() const {
    const int position = engine_combo->GetSelection();
    // No selection is -1, so it is tested before the cast to an unsigned type. Either case counts
    // as Auto.
    if (position == wxNOT_FOUND || static_cast<std::size_t>(position) >= _engine_choices.size()) {
        return Engine::automatic;
    }
    return _engine_choices[static_cast<std::size_t>(position)].engine;
}

void SpeechOptionsDialog::_bind_combo_accessibility_state(const std::vector<wxChoice*>& combos) {
    for (wxChoice* combo : combos) {
        set_combo_expanded(*combo, false);
        combo->Bind(wxEVT_COMBOBOX_DROPDOWN, &SpeechOptionsDialog::on_combo_dropdown, this);
        combo->Bind(wxEVT_COMBOBOX_CLOSEUP, &SpeechOptionsDialog::on_combo_closeup, this);
    }
}

// Selects the stored device by the matching rule of match_device_name, or else the first in the
// list. The items are copied in combo order, so the index of a match is also its position in the
// combo.
void SpeechOptionsDialog::_select_output_device(const std::string& device_name) {
    std::string wanted = common::trim(device_name);
    if (wanted.empty()) {
        wanted = std::string(speech::DEFAULT_OUTPUT_DEVICE);
    }
    std::vector<std::string> items;
    for (const wxString& item : output_device_combo->GetStrings()) {
        items.push_back(from_wx(item));
    }
    if (const auto match = common::match_device_name(items, wanted)) {
        const int position = static_cast<int>(*match);
        output_device_combo->SetSelection(position);
        // Read back to make sure that the selection took effect; otherwise the first item is used.
        if (output_device_combo->GetSelection() == position) {
            return;
        }
    }
    if (!items.empty()) {
        output_device_combo->SetSelection(0);
    }
}

// Brings the panels in line with the selected engine, loading the SAPI5 data first because its
// panel must not appear unfilled. If loading fails, the user is told and the selection moves to
// Auto; this raises no event, so the local engine variable is changed as well for the lines below.
void SpeechOptionsDialog::_update_visible_controls() {
    Engine engine = _selected_engine();
    if (engine == Engine::sapi5) {
        std::optional<std::string> failure;
        try {
            _ensure_sapi5_loaded();
        } catch (...) {
            failure = common::describe_current_exception();
        }
        if (failure) {
            _show_speech_error(*failure);
            _select_engine(Engine::automatic);
            engine = Engine::automatic;
        }
    }
    speech_panel->Show();
    sapi5_panel->Show(engine == Engine::sapi5);
    zavro_panel->Show(engine == Engine::zavro);
    audio_panel->Show();
#ifndef _WIN32
    // Here the local engines speak through the speech server's own output:
    // the device plays only the remote engine's clips, so it is greyed (and
    // out of the tab order) while Auto is chosen.
    output_device_combo->Enable(engine != Engine::automatic);
#endif
    // Hidden panels take no room in the sizer, so the dialog is resized each time the set of
    // visible panels changes.
    GetSizer()->Fit(this);
    Layout();
}

void SpeechOptionsDialog::_release_test_output() {
    // Moving the pointer out empties the member before the output is disposed of, so _test_output
    // never refers to one being shut down. The object itself is destroyed when this function
    // returns.
    const std::unique_ptr<speech::SpeechOutput> output = std::move(_test_output);
    speech::_dispose_output(output.get());
}

void SpeechOptionsDialog::_show_speech_error(const std::string& text) {
    show_message_box(this, to_wx(text), SPEECH_ERROR_TITLE, wxOK | wxICON_ERROR);
}

// Adds one row with the caption to the left of its control. The control must already exist as a
// sibling under the same parent, so the label is created after it and has to be moved in front.
void _add_labeled_control(wxPanel* parent, wxBoxSizer* sizer, const wxString& caption,
                          wxWindow* control) {
    auto* label = new wxStaticText(parent, wxID_ANY, caption);
    // Just before its control among its siblings: Windows names a field
    // without a name of its own after the text just before it, which would
    // otherwise be the previous row's label.
    label->MoveBeforeInTabOrder(control);
#ifdef __WXMSW__
    // Sibling windows are kept in z-order, and SetWindowPos places the label right after the
    // window it is given. Naming the one before the control puts the label between the two; if the
    // control is first, there is none and the label goes to the top.
    HWND before = ::GetWindow(static_cast<HWND>(control->GetHandle()), GW_HWNDPREV);
    ::SetWindowPos(static_cast<HWND>(label->GetHandle()), before != nullptr ? before : HWND_TOP, 0,
                   0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
#endif
    relate_label(*label, *control);
    // Gives the controls a common minimum width and keeps each one's own minimum height; a height
    // of -1 stays -1, which leaves it to the toolkit.
    control->SetMinSize(wxSize(DIALOG_CONTROL_WIDTH, control->GetMinSize().GetHeight()));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, SECTION_GAP);
    row->Add(control, 1, wxEXPAND);
    sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, SECTION_PADDING);
}

}  // namespace orlune::gui
