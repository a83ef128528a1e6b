// SPDX-License-Identifier: MIT
#pragma once

// What a page of the Reading options dialog is. A page is a wxPanel subclass
// that shows one part of the reading settings:
//
//   Page(wxWindow* parent, const reading::ReadingSettings& settings, ...)
//       builds the page's controls on `parent` (the dialog's notebook) showing
//       `settings`, with whatever else the page works with after them;
//   void store(reading::ReadingSettings& settings) const
//       writes the page's part of the settings, as its controls show it, into
//       `settings` and leaves every other field alone;
//   std::optional<std::string> problem() const
//       nothing when the page can be accepted; otherwise a text for the user
//       naming what to fix. The dialog then shows the page, the text in a
//       message box, and puts the focus on the page's control named by
//       `wxWindow* problem_control() const` when the page has that member
//       (otherwise on the page's first control).
//
// The dialog holds its pages through these members only, so a page needs no
// base class; ReadingPage checks a type against the contract. UI thread only.

#include <wx/panel.h>
#include <wx/window.h>

#include <concepts>
#include <optional>
#include <string>

#include "orlune/reading/reading_settings.h"

namespace orlune::gui {

template <typename Page>
concept ReadingPage = std::derived_from<Page, wxPanel> &&
    requires(const Page& page, reading::ReadingSettings& settings) {
    page.store(settings);
    { page.problem() } -> std::same_as<std::optional<std::string>>;
};

// Whether a page names the control its problem is about.
template <typename Page>
concept NamesProblemControl = requires(const Page& page) {
    { page.problem_control() } -> std::convertible_to<wxWindow*>;
};

}  // namespace orlune::gui
