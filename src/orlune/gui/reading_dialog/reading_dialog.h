// SPDX-License-Identifier: MIT
#pragma once

// The modal "Reading options" dialog: a notebook of pages (reading_page.h),
// each showing one part of a copy of the reading settings. OK asks every page
// for a problem first and keeps the dialog open on the first one; Cancel and
// Escape leave the settings as they were. UI thread only.

#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/string.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orlune/gui/reading_dialog/filter_page.h"
#include "orlune/gui/reading_dialog/global_keys_page.h"
#include "orlune/gui/reading_dialog/reading_page.h"
#include "orlune/gui/reading_dialog/speech_page.h"
#include "orlune/gui/reading_dialog/voice_page.h"
#include "orlune/reading/reading_settings.h"

namespace orlune::gui {

class ReadingOptionsDialog : public wxDialog {
public:
    // Builds the dialog showing `settings`, the focus posted to the first
    // control of the first page; the caller then shows it modally.
    // The Voice page is shown when `voice` is given (where a local speech
    // server can take a voice of Orlune's own).
    ReadingOptionsDialog(wxWindow* parent, const reading::ReadingSettings& settings,
                         std::optional<VoiceServices> voice = std::nullopt);
    ~ReadingOptionsDialog() override;

    // The settings as the pages show them; fields no page shows stay as given.
    reading::ReadingSettings get_settings() const;

    // Called by the toolkit when OK is pressed: the first page with a problem
    // is shown, its text in the "Reading Options Error" box, the focus on the
    // control it names, and the dialog stays open (false).
    bool Validate() override;

    wxNotebook* notebook = nullptr;
    SpeechPage* speech_page = nullptr;
    FilterPage* filter_page = nullptr;
    GlobalKeysPage* global_keys_page = nullptr;
    VoicePage* voice_page = nullptr;  // null without the voice services

    // Adds a page under `title` after the others, showing the dialog's
    // settings (and given `more` after them). Called from the constructor;
    // one line per page.
    template <ReadingPage Page, typename... More>
    Page* add_page(const wxString& title, More&&... more) {
        auto* page = new Page(notebook, _settings, std::forward<More>(more)...);
        Entry entry{page,
                    [page](reading::ReadingSettings& s) { page->store(s); },
                    [page] { return page->problem(); },
                    {}};
        if constexpr (NamesProblemControl<Page>) {
            entry.problem_control = [page]() -> wxWindow* { return page->problem_control(); };
        }
        _add_entry(std::move(entry), title);
        return page;
    }

private:
    // A page as the dialog holds it: its contract's members.
    struct Entry {
        wxWindow* page;
        std::function<void(reading::ReadingSettings&)> store;
        std::function<std::optional<std::string>()> problem;
        std::function<wxWindow*()> problem_control;  // empty: the page's first control
    };

    void _add_entry(Entry entry, const wxString& title);
    void _show_problem(std::size_t index, const std::string& text);

    reading::ReadingSettings _settings;
    std::vector<Entry> _pages;
};

// The title of the box that names what to fix, and of the one that says the
// reading settings could not be saved.
inline constexpr char READING_OPTIONS_ERROR_TITLE[] = "Reading Options Error";

}  // namespace orlune::gui
