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

}  // namespace orlune::gui
