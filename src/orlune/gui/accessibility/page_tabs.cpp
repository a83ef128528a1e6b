// SPDX-License-Identifier: MIT
#include "orlune/gui/accessibility/page_tabs.h"

#include <wx/access.h>

#if !wxUSE_ACCESSIBILITY && defined(__WXGTK__)
#include <gtk/gtk.h>
#endif

namespace orlune::gui {

#if wxUSE_ACCESSIBILITY

namespace {

// Child ids 1..n stand for the tabs, in page order.
class PageTabsAccessible final : public wxAccessible {
public:
    explicit PageTabsAccessible(wxNotebook* notebook)
        : wxAccessible(notebook), _notebook(notebook) {}

    // Counted at each call, so pages added or removed later need no new wrapper.
    wxAccStatus GetChildCount(int* count) override {
        *count = static_cast<int>(_notebook->GetPageCount());
        return wxACC_OK;
    }
    wxAccStatus GetChild(int child_id, wxAccessible** child) override {
        if (child_id == wxACC_SELF) {
            *child = this;
            return wxACC_OK;
        }
        // An id past the last tab fails and leaves `child` unwritten.
        if (!is_tab(child_id)) {
            return wxACC_FAIL;
        }
        *child = nullptr;  // a simple element, answered here
        return wxACC_OK;
    }
    wxAccStatus GetName(int child_id, wxString* name) override {
        if (child_id == wxACC_SELF) {
            *name = _notebook->GetName();
            return wxACC_OK;
        }
        // Ids start at 1 and page indexes at 0: with three pages, id 3 reads page 2 and id 4 fails
        // here.
        if (!is_tab(child_id)) {
            return wxACC_FAIL;
        }
        *name = _notebook->GetPageText(static_cast<size_t>(child_id - 1));
        return wxACC_OK;
    }
    wxAccStatus GetRole(int child_id, wxAccRole* role) override {
        if (child_id == wxACC_SELF) {
            *role = wxROLE_SYSTEM_PAGETABLIST;
            return wxACC_OK;
        }
        if (!is_tab(child_id)) {
            return wxACC_FAIL;
        }
        *role = wxROLE_SYSTEM_PAGETAB;
        return wxACC_OK;
    }
    wxAccStatus GetState(int child_id, long* state) override {
        if (child_id == wxACC_SELF) {
            *state = wxACC_STATE_SYSTEM_FOCUSABLE |
                     (_notebook->HasFocus() ? wxACC_STATE_SYSTEM_FOCUSED : 0);
            return wxACC_OK;
        }
        if (!is_tab(child_id)) {
            return wxACC_FAIL;
        }
        // With no page selected GetSelection gives -1, which no tab matches since child_id - 1 is
        // at least 0 here. Keyboard focus belongs to the notebook window, so the selected tab
        // alone reports it.
        const bool selected = _notebook->GetSelection() == child_id - 1;
        *state = wxACC_STATE_SYSTEM_SELECTABLE | wxACC_STATE_SYSTEM_FOCUSABLE |
                 (selected ? wxACC_STATE_SYSTEM_SELECTED : 0) |
                 (selected && _notebook->HasFocus() ? wxACC_STATE_SYSTEM_FOCUSED : 0);
        return wxACC_OK;
    }
    // The default action of a tab is to select it. The notebook itself has none, and an id out of
    // range gets the same answer.
    wxAccStatus DoDefaultAction(int child_id) override {
        if (!is_tab(child_id)) {
            return wxACC_NOT_IMPLEMENTED;
        }
        // SetSelection raises the page-changing and page-changed events, so the program's handlers
        // run as they do when the user picks the tab.
        _notebook->SetSelection(static_cast<size_t>(child_id - 1));
        return wxACC_OK;
    }

private:
    // The lower bound shuts out 0, the notebook itself, and negative ids, so child_id - 1 is a
    // valid page index wherever this holds. An empty notebook has no tabs.
    bool is_tab(int child_id) const {
        return child_id >= 1 && static_cast<size_t>(child_id) <= _notebook->GetPageCount();
    }

    wxNotebook* _notebook;  // not owned: the notebook owns this wrapper
};

}  // namespace

void name_page_tabs(wxNotebook& notebook) {
    // The notebook takes ownership and deletes the wrapper with itself, which keeps the wrapper's
    // back pointer valid.
    notebook.SetAccessible(new PageTabsAccessible(&notebook));
}

// The wrapper holds nothing per page, so there is nothing to detach.
void release_page_tabs(wxNotebook& /*notebook*/) {}

#else

void name_page_tabs(wxNotebook& /*notebook*/) {}

#ifdef __WXGTK__
void release_page_tabs(wxNotebook& notebook) {
    // The accessible belongs to the widget and is only borrowed here, so it is not unreferenced.
    AtkObject* tabs = gtk_widget_get_accessible(notebook.GetHandle());
    // The type is checked because not every AtkObject is a GtkAccessible, which the call below
    // requires.
    if (tabs != nullptr && GTK_IS_ACCESSIBLE(tabs)) {
        gtk_accessible_set_widget(GTK_ACCESSIBLE(tabs), nullptr);
    }
}
#else
void release_page_tabs(wxNotebook& /*notebook*/) {}
#endif

#endif

}  // namespace orlune::gui
