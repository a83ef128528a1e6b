// SPDX-License-Identifier: MIT
// The program's start with saved speech settings whose remote password is in
// the credential store. The store here answers only once the UI thread has
// run a call it posts, so a start that read the settings on the UI thread
// would wait out the bound below and open with the password missing. Exits 0
// when the read was answered, came before the window, and the window opened
// with the password in the settings.

#include <wx/app.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gui/main_window_support.h"
#include "orlune/gui/run.h"
#include "orlune/speech/credential_store.h"
#include "support/portable.h"

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds UI_BOUND{5};
constexpr std::string_view SAVED_URI = "ws://reader@127.0.0.1:9/tts";
constexpr std::string_view EXPECTED_URI = "ws://reader:s3cret@127.0.0.1:9/tts";

struct Outcome {
    bool read = false;
    bool ui_was_free = false;
    bool window_after_read = false;
    std::string uri_in_window;
};

Outcome outcome;

class UiCheckingStore : public orlune::speech::CredentialStore {
public:
    std::optional<std::string> read_password() override {
        auto answered = std::make_shared<std::promise<void>>();
        std::future<void> done = answered->get_future();
        wxTheApp->CallAfter([answered] { answered->set_value(); });
        outcome.ui_was_free = done.wait_for(UI_BOUND) == std::future_status::ready;
        outcome.read = true;
        return std::string("s3cret");
    }
    bool write_password(std::string_view) override { return true; }
    bool remove_password() override { return true; }
};

bool write_settings(const std::filesystem::path& config) {
    std::filesystem::create_directories(config / "orlune");
    std::ofstream file(config / "orlune" / "settings.json", std::ios::binary);
    file << "{\n    \"zavro_uri\": \"" << SAVED_URI << "\"\n}\n";
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    namespace support = orlune::test_support;
    const std::filesystem::path config = support::make_temp_dir("orlune-startup-");
    support::set_environment("XDG_CONFIG_HOME", config.string());
    if (!write_settings(config)) {
        std::fprintf(stderr, "could not write the settings file\n");
        return 2;
    }

    orlune::gui::RunOptions options;
    options.speech.credential_store = std::make_shared<UiCheckingStore>();
    options.after_show = [](orlune::gui::MainFrame& frame) {
        outcome.window_after_read = outcome.read;
        outcome.uri_in_window =
            orlune::gui::MainFrameTestAccess::speaker(frame).settings().zavro_uri;
        frame.Close();
    };
    const int status = orlune::gui::run(argc, argv, std::move(options));
    std::filesystem::remove_all(config);

    std::printf("read: %d, UI thread free during it: %d, window after it: %d, uri: %s\n",
                outcome.read, outcome.ui_was_free, outcome.window_after_read,
                outcome.uri_in_window == EXPECTED_URI ? "with the password" : "without it");
    const bool passed = status == 0 && outcome.read && outcome.ui_was_free &&
                        outcome.window_after_read && outcome.uri_in_window == EXPECTED_URI;
    return passed ? EXIT_SUCCESS : EXIT_FAILURE;
}
