// GTK: wxGTK has no wxAccessible, and the name given with SetName never reaches ATK, so the
// names, label relations, slider descriptions and the dialog role are set on the ATK objects
// of the native widgets here. AT-SPI reads those objects.

#include <gtk/gtk.h>

#include <utility>
#include <vector>

#include "orlune/gui/accessibility/accessible_names.h"
#include "orlune/gui/accessibility/control_answers.h"

namespace orlune::gui {

namespace {

GtkWidget* native_widget(wxWindow& window) {
    return static_cast<GtkWidget*>(window.GetHandle());
}

// The GtkScale of a slider: its native widget, or, when the slider shows its bounds as labels
// beside the scale, the scale inside that box.
GtkWidget* find_scale(GtkWidget* widget) {
    if (widget == nullptr || GTK_IS_SCALE(widget)) {
        return widget;
    }
    if (!GTK_IS_CONTAINER(widget)) {
        return nullptr;
    }
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
        found = find_scale(GTK_WIDGET(child->data));
    }
    g_list_free(children);
    return found;
}

// The widget that stands for the control on the accessibility bus: the scale of a slider,
// the native widget of anything else.
GtkWidget* accessible_widget(wxWindow& control) {
    GtkWidget* widget = native_widget(control);
    // dynamic_cast, not wxDynamicCast: the latter static-casts before it checks.
    if (dynamic_cast<wxSlider*>(&control) != nullptr) {
        return find_scale(widget);
    }
    return widget;
}

// The widget inside the control's native widget that takes the keyboard focus, when that is
// another one: the text view of a multi-line text control (inside a scrolled window) and the
// entry of a combo box with an entry. A screen reader announces the focused widget.
GtkWidget* inner_focus_widget(GtkWidget* widget) {
    if (widget != nullptr &&
        (GTK_IS_SCROLLED_WINDOW(widget) ||
         (GTK_IS_COMBO_BOX(widget) && gtk_combo_box_get_has_entry(GTK_COMBO_BOX(widget))))) {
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

// GTK's scale accessible answers the description with the text the scale draws (its value)
// whenever it draws one, and ignores the description set on the object. The get_description
// of that ATK class is therefore taken over once: objects marked as range-described answer
// with the description set on them, every other object as before.
using DescriptionGetter = const gchar* (*)(AtkObject*);
constexpr char RANGE_DESCRIBED[] = "orlune-range-described";

// The replaced getters by the ATK class they were taken from; UI thread only.
std::vector<std::pair<GType, DescriptionGetter>>& replaced_getters() {
    static std::vector<std::pair<GType, DescriptionGetter>> getters;
    return getters;
}

const gchar* range_aware_description(AtkObject* object) {
    if (g_object_get_data(G_OBJECT(object), RANGE_DESCRIBED) != nullptr) {
        return object->description;
    }
    // The nearest class whose getter was replaced: a subclass may inherit this function.
    for (GType type = G_OBJECT_TYPE(object); type != 0; type = g_type_parent(type)) {
        for (const auto& [replaced, original] : replaced_getters()) {
            if (replaced == type) {
                return original != nullptr ? original(object) : nullptr;
            }
        }
    }
    return nullptr;
}

void answer_with_set_description(AtkObject* object) {
    AtkObjectClass* object_class = ATK_OBJECT_GET_CLASS(object);
    if (object_class->get_description != range_aware_description) {
        replaced_getters().emplace_back(G_OBJECT_TYPE(object), object_class->get_description);
        object_class->get_description = range_aware_description;
    }
    g_object_set_data(G_OBJECT(object), RANGE_DESCRIBED, object);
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
    GtkWidget* target = accessible_widget(control);
    relate(native_widget(label), target);
    relate(native_widget(label), inner_focus_widget(target));
}

void describe_slider_range(wxSlider& slider) {
    GtkWidget* scale = find_scale(native_widget(slider));
    if (scale == nullptr) {
        return;
    }
    static constexpr char TAG[] = "orlune-range-description";
    if (g_object_get_data(G_OBJECT(scale), TAG) == nullptr) {
        answer_with_set_description(gtk_widget_get_accessible(scale));
        // A range set later (SetRange) changes the adjustment's bounds and emits "changed";
        // the connection ends when the scale goes.
        g_signal_connect_object(gtk_range_get_adjustment(GTK_RANGE(scale)), "changed",
                                G_CALLBACK(on_adjustment_changed), scale, GConnectFlags{});
        g_object_set_data(G_OBJECT(scale), TAG, scale);
    }
    update_range_description(scale);
}

void mark_as_dialog(wxDialog& dialog) {
    GtkWidget* window = native_widget(dialog);
    if (window != nullptr) {
        atk_object_set_role(gtk_widget_get_accessible(window), ATK_ROLE_DIALOG);
    }
}

namespace internal {

void expose_accessible_name(wxWindow& control, const wxString& name) {
    GtkWidget* widget = accessible_widget(control);
    if (widget == nullptr) {
        return;
    }
    const wxScopedCharBuffer text = name.utf8_str();
    set_atk_name(widget, text.data());
    set_atk_name(inner_focus_widget(widget), text.data());
    if (auto* slider = dynamic_cast<wxSlider*>(&control)) {
        describe_slider_range(*slider);
    }
    if (auto* dialog = dynamic_cast<wxDialog*>(&control)) {
        mark_as_dialog(*dialog);
    }
}

}  // namespace internal

}  // namespace orlune::gui
