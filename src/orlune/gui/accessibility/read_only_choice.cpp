// SPDX-License-Identifier: MIT
#include "orlune/gui/accessibility/read_only_choice.h"

#include <wx/combobox.h>

#include <algorithm>
#include <cstddef>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace orlune::gui {

namespace {

// Beyond this many texts a list is shown in the list form on GTK.
constexpr std::size_t LONG_LIST = 1000;

}  // namespace

wxChoice* make_read_only_choice(wxWindow* parent, const wxArrayString& items) {
#ifdef __WXMSW__
    return new wxComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, items,
                          wxCB_READONLY);
#else
    return new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, items);
#endif
}

void set_read_only_choice_items(wxChoice& choice, const wxArrayString& items) {
#ifdef __WXGTK__
    // wxChoice keeps no texts of its own when unsorted (its client data is
    // never used here): the native list is the whole list. Text is column 0
    // of a GtkComboBoxText's store.
    GtkComboBox* combo = GTK_COMBO_BOX(choice.GetHandle());
    if (!choice.HasFlag(wxCB_SORT) && combo != nullptr) {
        choice.Clear();
        choice.InvalidateBestSize();
        const wxSize empty = choice.GetBestSize();
        GtkTreeModel* model = gtk_combo_box_get_model(combo);
        if (model != nullptr && GTK_IS_LIST_STORE(model)) {
            g_object_ref(model);
            gtk_combo_box_set_model(combo, nullptr);
            // A long list shows as a list (a popup tree view): the menu form
            // lays out its whole menu again at every row. A short one keeps
            // the menu form, whose selected text the screen reader says as
            // the box's value.
            if (items.size() > LONG_LIST) {
                static GtkCssProvider* as_list = [] {
                    GtkCssProvider* provider = gtk_css_provider_new();
                    gtk_css_provider_load_from_data(
                        provider, "combobox { -GtkComboBox-appears-as-list: 1; }", -1, nullptr);
                    return provider;
                }();
                gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(combo)),
                                               GTK_STYLE_PROVIDER(as_list),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
                g_signal_emit_by_name(combo, "style-updated");
                // Nor is every text measured to size the closed box.
                if (GtkWidget* shown = gtk_bin_get_child(GTK_BIN(combo)); GTK_IS_CELL_VIEW(shown)) {
                    gtk_cell_view_set_fit_model(GTK_CELL_VIEW(shown), FALSE);
                }
            }
            for (const wxString& item : items) {
                gtk_list_store_insert_with_values(GTK_LIST_STORE(model), nullptr, -1, 0,
                                                  item.utf8_str().data(), -1);
            }
            gtk_combo_box_set_model(combo, model);
            g_object_unref(model);
            choice.InvalidateBestSize();
            // wxChoice sizes itself by measuring every text: a long list is
            // sized by its first ones instead.
            constexpr std::size_t MEASURED = 100;
            if (items.size() > MEASURED) {
                int widest = 0;
                for (std::size_t i = 0; i < MEASURED; ++i) {
                    int width = 0;
                    choice.GetTextExtent(items[i], &width, nullptr);
                    widest = std::max(widest, width);
                }
                choice.SetMinSize(wxSize(empty.x + widest, empty.y));
            } else {
                choice.SetMinSize(wxDefaultSize);
            }
            return;
        }
    }
#endif
    choice.Set(items);
}

// Must branch as make_read_only_choice does: wxComboBox raises wxEVT_COMBOBOX, wxChoice
// wxEVT_CHOICE.
const wxEventTypeTag<wxCommandEvent>& read_only_choice_selected_event() {
#ifdef __WXMSW__
    return wxEVT_COMBOBOX;
#else
    return wxEVT_CHOICE;
#endif
}

}  // namespace orlune::gui
