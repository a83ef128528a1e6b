// SPDX-License-Identifier: MIT
// Test runner for tests that need the toolkit: starts wxWidgets once, without an
// event loop of its own (tests pump events or run a modal loop where they need
// one), with a private settings folder, runs the tests and shuts the toolkit down.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The window's speaker reads and saves the settings file: keep it away
    // from the user's own.
    std::string settings_home = (std::filesystem::temp_directory_path() / "orlune-gui-XXXXXX");
    if (::mkdtemp(settings_home.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    ::setenv("XDG_CONFIG_HOME", settings_home.c_str(), 1);
    ::unsetenv("APPDATA");
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "the toolkit did not start (no display?)\n");
        return 1;
    }
    const int status = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    std::error_code ignored;
    std::filesystem::remove_all(settings_home, ignored);
    return status;
}
