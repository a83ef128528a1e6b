// SPDX-License-Identifier: MIT
#pragma once

// The page tabs of a notebook, named for assistive technology: each tab is a
// page tab called after its page's title, the selected one marked so. Where
// the toolkit has accessibility objects (Windows) a wrapper answers them, as
// the system's own answers for a tab control name no tab under every system;
// elsewhere the toolkit names them already and this does nothing. UI thread.

#include <wx/notebook.h>

namespace orlune::gui {

void name_page_tabs(wxNotebook& notebook);

// Lets the notebook's pages go without the toolkit's accessibility asking a
// removed page for its tab: called before the notebook is destroyed. On GTK
// a removed page's tab is told defunct after the page has left the notebook,
// and the accessibility bridge then asks GTK for that tab's label, which GTK
// reports as a Gtk-CRITICAL once per page. Detached from the notebook first,
// its accessible lets every tab go while the pages are still there. UI thread.
void release_page_tabs(wxNotebook& notebook);

}  // namespace orlune::gui
