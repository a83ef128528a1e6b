// GTK: wxGTK has no wxAccessible, and the name given with SetName never reaches ATK, so the
// names, label relations and slider descriptions are set on the ATK objects of the native
// widgets here. AT-SPI reads those objects.

#include <gtk/gtk.h>

#include "orlune/gui/accessibility/accessible_names.h"
#include "orlune/gui/accessibility/control_answers.h"

namespace orlune::gui {

namespace {

GtkWidget* native_widget(wxWindow& window) {
    return static_cast<GtkWidget*>(window.GetHandle());
}

// The widget inside the control's native widget that takes the keyboard focus, when that is
// another one: the text view of a multi-line text control (inside a scrolled window) and the
// entry of a combo box with an entry. A screen reader announces the focused widget.
GtkWidget* inner_focus_widget(GtkWidget* widget) {
    if (GTK_IS_SCROLLED_WINDOW(widget) ||
        (GTK_IS_COMBO_BOX(widget) && gtk_combo_box_get_has_entry(GTK_COMBO_BOX(widget)))) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
        if (child != nullptr && gtk_widget_get_can_focus(child)) {
            return child;
        }
    }
    return nullptr;
}

void set_atk_name(GtkWidget* widget, const char* name) {
    if (widget != nullptr) {
        atk_object_set_name(gtk_widget_get_accessible(widget), name);
    }
}

void relate(GtkWidget* label, GtkWidget* target) {
    if (label == nullptr || target == nullptr) {
        return;
    }
    AtkObject* label_object = gtk_widget_get_accessible(label);
    AtkObject* target_object = gtk_widget_get_accessible(target);
    atk_object_add_relationship(label_object, ATK_RELATION_LABEL_FOR, target_object);
    atk_object_add_relationship(target_object, ATK_RELATION_LABELLED_BY, label_object);
}

void update_range_description(GtkWidget* scale) {
    GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(scale));
    // The slider keeps integer bounds; the adjustment holds them as doubles.
    const std::string description =
        slider_range_description(static_cast<int>(gtk_adjustment_get_lower(adjustment)),
                                 static_cast<int>(gtk_adjustment_get_upper(adjustment)));
    atk_object_set_description(gtk_widget_get_accessible(scale), description.c_str());
}

void on_adjustment_changed(GtkAdjustment* /*adjustment*/, gpointer scale) {
    update_range_description(static_cast<GtkWidget*>(scale));
}

}  // namespace

void set_control_name(wxWindow& control, const wxString& name) {
    control.SetName(name);
    internal::expose_accessible_name(control, name);
}

void relate_label(wxStaticText& label, wxWindow& control) {
    GtkWidget* target = native_widget(control);
    relate(native_widget(label), target);
    relate(native_widget(label), inner_focus_widget(target));
}

void describe_slider_range(wxSlider& slider) {
    GtkWidget* scale = native_widget(slider);
    if (scale == nullptr || !GTK_IS_RANGE(scale)) {
        return;
    }
    GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(scale));
    static constexpr char TAG[] = "orlune-range-description";
    if (g_object_get_data(G_OBJECT(scale), TAG) == nullptr) {
        // A range set later (SetRange) changes the adjustment's bounds and emits "changed";
        // the connection ends when the scale goes.
        g_signal_connect_object(adjustment, "changed", G_CALLBACK(on_adjustment_changed), scale,
                                GConnectFlags{});
        g_object_set_data(G_OBJECT(scale), TAG, scale);
    }
    update_range_description(scale);
}

namespace internal {

void expose_accessible_name(wxWindow& control, const wxString& name) {
    GtkWidget* widget = native_widget(control);
    if (widget == nullptr) {
        return;
    }
    const wxScopedCharBuffer text = name.utf8_str();
    set_atk_name(widget, text.data());
    set_atk_name(inner_focus_widget(widget), text.data());
    if (auto* slider = wxDynamicCast(&control, wxSlider)) {
        describe_slider_range(*slider);
    }
}

}  // namespace internal

}  // namespace orlune::gui
