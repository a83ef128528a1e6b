// SPDX-License-Identifier: MIT
// GTK: wxGTK has no wxAccessible, and the name given with SetName never reaches ATK, so the
// names, label relations, slider descriptions, hints as descriptions, the dialog role, the
// focus of plain combo boxes and the names of message boxes are set on the ATK objects of the
// native widgets here. AT-SPI reads those objects.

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
// whenever it draws one, and ignores the description set on the object; GTK's entry accessible
// hands over the placeholder hint as an attribute that screen readers speak as the field's
// text. Those getters of the ATK classes are therefore taken over once: objects marked for it
// answer as set on them, every other object as before.
template <typename Getter>
struct ReplacedGetters {
    // The replaced getters by the ATK class they were taken from; UI thread only.
    std::vector<std::pair<GType, Getter>> by_class;

    // The getter the object's class had: that of the nearest class whose getter was replaced
    // (a subclass may inherit the replacement).
    Getter original_for(AtkObject* object) const {
        for (GType type = G_OBJECT_TYPE(object); type != 0; type = g_type_parent(type)) {
            for (const auto& [replaced, original] : by_class) {
                if (replaced == type) {
                    return original;
                }
            }
        }
        return nullptr;
    }
};

using DescriptionGetter = const gchar* (*)(AtkObject*);
using AttributesGetter = AtkAttributeSet* (*)(AtkObject*);
using StatesGetter = AtkStateSet* (*)(AtkObject*);
constexpr char RANGE_DESCRIBED[] = "orlune-range-described";
constexpr char HINT_DESCRIBED[] = "orlune-hint-described";
constexpr char PLACEHOLDER_ATTRIBUTE[] = "placeholder-text";
constexpr char INNER_FOCUS[] = "orlune-inner-focus";

ReplacedGetters<DescriptionGetter>& description_getters() {
    static ReplacedGetters<DescriptionGetter> getters;
    return getters;
}

ReplacedGetters<AttributesGetter>& attributes_getters() {
    static ReplacedGetters<AttributesGetter> getters;
    return getters;
}

ReplacedGetters<StatesGetter>& states_getters() {
    static ReplacedGetters<StatesGetter> getters;
    return getters;
}

const gchar* range_aware_description(AtkObject* object) {
    if (g_object_get_data(G_OBJECT(object), RANGE_DESCRIBED) != nullptr) {
        return object->description;
    }
    const DescriptionGetter original = description_getters().original_for(object);
    return original != nullptr ? original(object) : nullptr;
}

void answer_with_set_description(AtkObject* object) {
    AtkObjectClass* object_class = ATK_OBJECT_GET_CLASS(object);
    if (object_class->get_description != range_aware_description) {
        description_getters().by_class.emplace_back(G_OBJECT_TYPE(object),
                                                    object_class->get_description);
        object_class->get_description = range_aware_description;
    }
    g_object_set_data(G_OBJECT(object), RANGE_DESCRIBED, object);
}

AtkAttributeSet* attributes_without_hint(AtkObject* object) {
    const AttributesGetter original = attributes_getters().original_for(object);
    AtkAttributeSet* attributes = original != nullptr ? original(object) : nullptr;
    if (g_object_get_data(G_OBJECT(object), HINT_DESCRIBED) == nullptr) {
        return attributes;
    }
    for (GSList* item = attributes; item != nullptr;) {
        GSList* next = item->next;
        auto* attribute = static_cast<AtkAttribute*>(item->data);
        if (g_strcmp0(attribute->name, PLACEHOLDER_ATTRIBUTE) == 0) {
            g_free(attribute->name);
            g_free(attribute->value);
            g_free(attribute);
            attributes = g_slist_delete_link(attributes, item);
        }
        item = next;
    }
    return attributes;
}

void answer_without_hint(AtkObject* object) {
    AtkObjectClass* object_class = ATK_OBJECT_GET_CLASS(object);
    if (object_class->get_attributes != attributes_without_hint) {
        attributes_getters().by_class.emplace_back(G_OBJECT_TYPE(object),
                                                   object_class->get_attributes);
        object_class->get_attributes = attributes_without_hint;
    }
    g_object_set_data(G_OBJECT(object), HINT_DESCRIBED, object);
}

// A plain combo box gives the keyboard focus to a button inside it that is not on the
// accessibility bus; GTK announces the combo then, but no object reports the focused state.
// Marked combos report it while that inner widget has the focus.
AtkStateSet* states_with_inner_focus(AtkObject* object) {
    const StatesGetter original = states_getters().original_for(object);
    AtkStateSet* states = original != nullptr ? original(object) : atk_state_set_new();
    if (g_object_get_data(G_OBJECT(object), INNER_FOCUS) == nullptr || !GTK_IS_ACCESSIBLE(object)) {
        return states;
    }
    // The button sits in a box inside the combo: follow the focus children down.
    GtkWidget* inner = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
    while (inner != nullptr && GTK_IS_CONTAINER(inner) && !gtk_widget_has_focus(inner)) {
        inner = gtk_container_get_focus_child(GTK_CONTAINER(inner));
    }
    if (inner != nullptr && gtk_widget_has_focus(inner)) {
        atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    }
    return states;
}

void report_inner_focus(GtkWidget* combo) {
    AtkObject* object = gtk_widget_get_accessible(combo);
    AtkObjectClass* object_class = ATK_OBJECT_GET_CLASS(object);
    if (object_class->ref_state_set != states_with_inner_focus) {
        states_getters().by_class.emplace_back(G_OBJECT_TYPE(object), object_class->ref_state_set);
        object_class->ref_state_set = states_with_inner_focus;
    }
    g_object_set_data(G_OBJECT(object), INNER_FOCUS, object);
}

// Names a message dialog after its title as it is shown; see MessageBoxTitleSpeaker.
gboolean name_message_box_after_title(GSignalInvocationHint* /*hint*/, guint count,
                                      const GValue* values, gpointer /*data*/) {
    if (count > 0 && G_VALUE_HOLDS_OBJECT(&values[0])) {
        auto* instance = static_cast<GObject*>(g_value_get_object(&values[0]));
        if (GTK_IS_MESSAGE_DIALOG(instance)) {
            const gchar* title = gtk_window_get_title(GTK_WINDOW(instance));
            if (title != nullptr && *title != '\0') {
                atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(instance)), title);
            }
        }
    }
    return TRUE;  // stays until the speaker goes
}

// "Example: " and the hint: said after the field's name, role and text, it is heard as a
// description, not as what the field holds.
wxString example_description(const wxString& hint) {
    return "Example: " + hint;
}

guint show_signal() {
    return g_signal_lookup("show", GTK_TYPE_WIDGET);
}

void update_range_description(GtkWidget* scale) {
    GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(scale));
    // The slider keeps integer bounds; the adjustment holds them as doubles.
    const std::string description =
        slider_range_description(static_cast<int>(gtk_adjustment_get_lower(adjustment)),
                                 static_cast<int>(gtk_adjustment_get_upper(adjustment)));
    atk_object_set_description(gtk_widget_get_accessible(scale), description.c_str());
}

// When wxGTK orders the tab chain it hands every static text that asks for one the next
// focusable sibling as its mnemonic widget; this one never asks.
class UnrelatedText : public wxStaticText {
public:
    UnrelatedText(wxWindow* parent, const wxString& text) : wxStaticText(parent, wxID_ANY, text) {}

protected:
    bool GTKWidgetNeedsMnemonic() const override { return false; }
};

void on_adjustment_changed(GtkAdjustment* /*adjustment*/, gpointer scale) {
    update_range_description(static_cast<GtkWidget*>(scale));
}

constexpr char EXAMPLE_DESCRIPTION[] = "orlune-example-description";

// The example is the description while the field is empty only: a filled
// field is heard with its text, and an example after it at every visit would
// only repeat what is there.
void show_example_while_empty(GtkEditable* editable, gpointer /*unused*/) {
    const auto* example =
        static_cast<const char*>(g_object_get_data(G_OBJECT(editable), EXAMPLE_DESCRIPTION));
    const gchar* text = gtk_entry_get_text(GTK_ENTRY(editable));
    const bool empty = text == nullptr || *text == '\0';
    atk_object_set_description(gtk_widget_get_accessible(GTK_WIDGET(editable)),
                               empty && example != nullptr ? example : "");
}

// A GTK entry selects all its text as it takes the focus, and reports the
// selection before the focus: Orca, hearing of the selection first, then says
// only "<text> selected" for the first visit of a filled field, without its
// name or role. With the text left unselected Orca says name, role and text;
// the user selects it all with Control+A. The setting is this process's own.
void keep_text_unselected_on_focus(GtkWidget* entry) {
    GtkSettings* settings = gtk_widget_get_settings(entry);
    gboolean selects = FALSE;
    g_object_get(settings, "gtk-entry-select-on-focus", &selects, nullptr);
    if (selects) {
        g_object_set(settings, "gtk-entry-select-on-focus", FALSE, nullptr);
    }
}

}  // namespace

void set_control_name(wxWindow& control, const wxString& name) {
    control.SetName(name);
    internal::expose_accessible_name(control, name);
    if (GtkWidget* widget = native_widget(control); widget != nullptr && GTK_IS_ENTRY(widget)) {
        keep_text_unselected_on_focus(widget);
    }
}

void relate_label(wxStaticText& label, wxWindow& control) {
    GtkWidget* target = accessible_widget(control);
    relate(native_widget(label), target);
    relate(native_widget(label), inner_focus_widget(target));
}

wxStaticText* make_unrelated_text(wxWindow* parent, const wxString& text) {
    return new UnrelatedText(parent, text);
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

void set_example_hint(wxTextCtrl& field, const wxString& hint) {
    set_example_hint(field, hint, hint);
}

void set_example_hint(wxTextCtrl& field, const wxString& hint, const wxString& spoken_example) {
    field.SetHint(hint);
    GtkWidget* widget = native_widget(field);
    if (widget == nullptr || !GTK_IS_ENTRY(widget)) {
        return;
    }
    AtkObject* object = gtk_widget_get_accessible(widget);
    answer_without_hint(object);
    const bool followed = g_object_get_data(G_OBJECT(widget), EXAMPLE_DESCRIPTION) != nullptr;
    g_object_set_data_full(G_OBJECT(widget), EXAMPLE_DESCRIPTION,
                           g_strdup(example_description(spoken_example).utf8_str().data()), g_free);
    if (!followed) {
        g_signal_connect(widget, "changed", G_CALLBACK(show_example_while_empty), nullptr);
    }
    show_example_while_empty(GTK_EDITABLE(widget), nullptr);
}

MessageBoxTitleSpeaker::MessageBoxTitleSpeaker()
    // The hook runs before GTK's own handling of "show", so the name is there before the
    // box is shown and announced.
    : _hook(g_signal_add_emission_hook(show_signal(), 0, name_message_box_after_title, nullptr,
                                       nullptr)) {}

MessageBoxTitleSpeaker::~MessageBoxTitleSpeaker() {
    g_signal_remove_emission_hook(show_signal(), _hook);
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
    if (GTK_IS_COMBO_BOX(widget) && !gtk_combo_box_get_has_entry(GTK_COMBO_BOX(widget))) {
        report_inner_focus(widget);
    }
    if (auto* slider = dynamic_cast<wxSlider*>(&control)) {
        describe_slider_range(*slider);
    }
    if (auto* dialog = dynamic_cast<wxDialog*>(&control)) {
        mark_as_dialog(*dialog);
    }
}

}  // namespace internal

}  // namespace orlune::gui
