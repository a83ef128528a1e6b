// The main window's speech: handing chat to the speaker, carrying the remote
// client's reports to the UI thread, and the remote voice chooser.

#include <algorithm>
#include <span>
#include <utility>

#include "orlune/gui/main_frame.h"
#include "orlune/gui/text/wx_text.h"

namespace orlune::gui {

using chat_client::WorkerEvent;

bool MainFrame::_remote_engine_selected() const {
    return _speaker->settings().engine == speech::Engine::zavro;
}

// The worker may send a separate wording for speech; when speech_text is empty, the displayed text
// is spoken instead.
void MainFrame::_hand_to_speaker(const WorkerEvent& event) {
    // Lines without the speak flag (the worker's "[System] ..." lines) are
    // only shown.
    if (!event.speak) {
        return;
    }
    _speaker->speak(event.speech_text.empty() ? event.text : event.speech_text);
}

// Silences the speaker, the remote session and the player, then empties the voice chooser. The
// panel's visibility is worked out afresh from _zavro_session_requested, which nothing here
// changes, so a caller that wants the panel hidden for the remote engine must have cleared that
// flag first.
void MainFrame::_stop_all_audio() {
    _speaker->stop_audio();
    _speaker->stop_zavro_session();
    _zavro_audio_player->stop();
    _clear_zavro_voices();
    _update_zavro_voice_visibility();
}

void MainFrame::_close_speech() {
    if (_speech_closed) {
        return;
    }
    // Set before the work starts, so a repeated or nested call returns at once and nothing is
    // closed twice.
    _speech_closed = true;
    // Once the unbinding has returned no report is being forwarded: the
    // speaker calls its callbacks only under the lock that binding takes.
    _speaker->bind_zavro_callbacks();
    // Unbinding stops new reports but does not withdraw those already queued with CallAfter; the
    // checks inside the handlers deal with those.
    _speaker->close();
    _zavro_audio_player->close();
}

// Queues the report for the UI thread. The strings are moved into the closure because it runs
// after this call has returned, and the weak pointer makes it do nothing once _alive has no owner
// left.
void MainFrame::_schedule_zavro_audio(std::string extension, std::string audio) {
    CallAfter([this, alive = std::weak_ptr<int>(_alive), extension = std::move(extension),
               audio = std::move(audio)] {
        if (alive.lock()) {
            _handle_zavro_audio(extension, audio);
        }
    });
}

void MainFrame::_schedule_zavro_status(std::string level, std::string message) {
    CallAfter([this, alive = std::weak_ptr<int>(_alive), level = std::move(level),
               message = std::move(message)] {
        if (alive.lock()) {
            _handle_zavro_status(level, message);
        }
    });
}

void MainFrame::_schedule_zavro_voices(std::vector<std::string> voices,
                                       std::string selected_voice) {
    CallAfter([this, alive = std::weak_ptr<int>(_alive), voices = std::move(voices),
               selected_voice = std::move(selected_voice)] {
        if (alive.lock()) {
            _handle_zavro_voices(voices, selected_voice);
        }
    });
}

void MainFrame::_handle_zavro_audio(const std::string& extension, const std::string& audio) {
    // Checked when the queued call runs, not when it was queued: the session may have been stopped
    // in between, and its late audio must not be played.
    if (_stop_requested || !_zavro_session_requested || !_speaker->zavro_session_active()) {
        return;
    }
    // The string is only a byte container here. The span borrows its storage, so it is valid no
    // longer than this call.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(audio.data()),
                                              audio.size());
    if (std::optional<std::string> error = _zavro_audio_player->play_audio(extension, bytes)) {
        _append_system_message("ZAVRO", *error);
    }
}

void MainFrame::_handle_zavro_status(const std::string& level, const std::string& message) {
    // Unlike audio and voices, a status is shown even without an active session, so a message
    // about a session that has just ended or failed still reaches the log.
    if (_stop_requested) {
        return;
    }
    std::string_view source = "ZAVRO";
    if (level == "error") {
        source = "ZAVRO Error";
    } else if (level == "warning") {
        source = "ZAVRO Warning";
    }
    _append_system_message(source, message);
}

void MainFrame::_handle_zavro_voices(const std::vector<std::string>& voices,
                                     const std::string& selected_voice) {
    // A late list also clears the combo, so no voices of an ended session stay selectable.
    if (_stop_requested || !_zavro_session_requested || !_speaker->zavro_session_active()) {
        _clear_zavro_voices();
        return;
    }
    wxArrayString items;
    for (const std::string& voice : voices) {
        items.Add(to_wx(voice));
    }
    // The first voice is the fallback. With voices A, B and C, a reported B gives 1, an unknown D
    // gives 0, and an empty list gives wxNOT_FOUND. The comparison is exact, including case.
    int selection = voices.empty() ? wxNOT_FOUND : 0;
    if (!selected_voice.empty()) {
        const auto found = std::find(voices.begin(), voices.end(), selected_voice);
        if (found != voices.end()) {
            selection = static_cast<int>(found - voices.begin());
        }
    }
    zavro_voice_combo->Set(items);
    if (selection != wxNOT_FOUND) {
        // Selecting from code raises no selection event.
        zavro_voice_combo->SetSelection(selection);
    }
    zavro_voice_combo->Enable(!voices.empty());
    _update_zavro_voice_visibility();
}

void MainFrame::_clear_zavro_voices() {
    zavro_voice_combo->Clear();
    zavro_voice_combo->Disable();
}

void MainFrame::_update_zavro_voice_visibility() {
    // Both conditions are needed: the remote engine is chosen and a session has been asked for.
    // Showing or hiding a window does not rearrange its neighbours, hence the layout calls that
    // follow.
    zavro_voice_panel->Show(_remote_engine_selected() && _zavro_session_requested);
    _ensure_activity_log_layout();
    zavro_voice_panel->GetParent()->Layout();
    Layout();
}

}  // namespace orlune::gui
