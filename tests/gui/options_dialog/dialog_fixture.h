// SPDX-License-Identifier: MIT
#pragma once

// The options dialog tests' fixture: the real speech output factory over a
// scriptable speech output library (SAPI5 included, which this platform lacks),
// a scriptable in-memory player's device list and the real URI check, with
// what every dialog test shares (dialog_fixture_support.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/dialog_fixture_support.h"
#include "orlune/gui/options_dialog/options_dialog.h"
#include "orlune/speech/speech_outputs.h"
#include "orlune/zavro_client/zavro_protocol.h"
#include "speech/fake_speech_output_library.h"

namespace orlune::gui {

// What the dialog tests read of the dialog's own state.
struct SpeechOptionsDialogTestAccess {
    static speech::Engine selected_engine(const SpeechOptionsDialog& dialog) {
        return dialog._selected_engine();
    }
    // Whether the SAPI5 controls have been filled from a probe.
    static bool sapi5_loaded(const SpeechOptionsDialog& dialog) { return dialog._sapi5_loaded; }
    // Whether the output of the last voice test is still held.
    static bool holds_test_output(const SpeechOptionsDialog& dialog) {
        return dialog._test_output != nullptr;
    }
};

}  // namespace orlune::gui

namespace orlune::gui::testing {

// The dialog goes before the fake library that its outputs point into.
class OptionsDialogTest : public DialogFixture<SpeechOptionsDialog> {
protected:
    SpeechOptionsServices services() {
        SpeechOptionsServices result;
        result.engine_choices = [this] { return speech::available_engine_choices(library.get()); };
        result.create_output = [this](const speech::SpeechSettings& settings) {
            created_with.push_back(settings);
            return speech::create_output(library.get(), settings, true);
        };
        result.load_sapi5_state = [this](const speech::SpeechSettings& settings) {
            probed_with.push_back(settings);
            return speech::load_sapi5_state(library.get(), settings);
        };
        result.setting_bounds = [this] { return speech::declared_bounds(library.get()); };
        result.sound_output_device_names = [this]() -> std::optional<std::vector<std::string>> {
            if (player_fails) {
                throw std::runtime_error("device list unavailable");
            }
            return player_names;
        };
        result.validate_zavro_uri = [](std::string_view uri) {
            return zavro_client::validate_zavro_uri(uri);
        };
        return result;
    }

    SpeechOptionsDialog& open(const speech::SpeechSettings& settings) {
        return open_with(settings, services());
    }
    SpeechOptionsDialog& open_with(const speech::SpeechSettings& settings,
                                   SpeechOptionsServices with) {
        return make_dialog(settings, std::move(with));
    }

    // Chooses an engine in the combo as the user does, by its label.
    static void choose_engine(SpeechOptionsDialog& dialog, const wxString& label) {
        choose_text(*dialog.engine_combo, label);
    }

    std::vector<std::string>& output_log() { return library.log(); }
    bool logged(const std::string& line) {
        const auto& lines = output_log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    speech::testing::FakeLibrary library;
    std::optional<std::vector<std::string>> player_names;
    bool player_fails = false;
    // The settings of every output creation and SAPI5 probe, in order.
    std::vector<speech::SpeechSettings> created_with;
    std::vector<speech::SpeechSettings> probed_with;
};

inline speech::SpeechSettings settings_with_engine(std::string_view engine) {
    speech::SpeechSettings settings;
    settings.engine = speech::engine_from_identifier(engine).value();
    return settings;
}

}  // namespace orlune::gui::testing
