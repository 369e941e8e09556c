/*
 * Holds a window's real size hints in a record attached to the widget while the window is pinned,
 * and hands them to GTK when the pin goes. The record's presence is the whole state:
 * pin_until_mapped attaches it, keep_hints fills it, and release_float_pin, reached by a signal or
 * through release_pin, applies and removes it.
 */
#include "shell/linux/float_until_mapped.h"

namespace velmora::shell::linux_platform {
namespace {

constexpr const char* kFloatPin = "velmora-float-pin";

struct FloatPin {
  GdkGeometry hints{};  // what the window has once the pin goes
  GdkWindowHints mask{};
};

FloatPin* float_pin_of(GtkWidget* widget) {
  return static_cast<FloatPin*>(g_object_get_data(G_OBJECT(widget), kFloatPin));
}

gboolean release_float_pin(GtkWidget* widget, GdkEvent* event, gpointer) {
  // A null event comes from release_pin and skips this test. A state change that leaves the window
  // unfocused keeps the pin.
  if (event != nullptr && event->type == GDK_WINDOW_STATE &&
      !(event->window_state.new_window_state & GDK_WINDOW_STATE_FOCUSED))
    return FALSE;
  if (FloatPin* pin = float_pin_of(widget)) {
    // Copied out first, since the hints are applied after the record is deleted.
    FloatPin kept = *pin;
    g_object_set_data(G_OBJECT(widget), kFloatPin, nullptr);  // frees pin
    gtk_window_set_geometry_hints(GTK_WINDOW(widget), nullptr, &kept.hints, kept.mask);
  }
  // Drops both connections of pin_until_mapped, whichever signal came first; the null data matches
  // theirs.
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(release_float_pin), nullptr);
  return FALSE;
}

}  // namespace

void pin_until_mapped(GtkWidget* widget) {
  g_object_set_data_full(G_OBJECT(widget), kFloatPin, new FloatPin{},
                         [](gpointer data) { delete static_cast<FloatPin*>(data); });
  g_signal_connect(widget, "window-state-event", G_CALLBACK(release_float_pin), nullptr);
  g_signal_connect(widget, "focus-in-event", G_CALLBACK(release_float_pin), nullptr);
}

bool pinned_until_mapped(GtkWidget* widget) { return float_pin_of(widget) != nullptr; }

void release_pin(GtkWidget* widget) {
  if (float_pin_of(widget) != nullptr) release_float_pin(widget, nullptr, nullptr);
}

bool keep_hints(GtkWidget* widget, const GdkGeometry& hints, GdkWindowHints mask) {
  FloatPin* pin = float_pin_of(widget);
  if (pin == nullptr) return false;
  pin->hints = hints;
  pin->mask = mask;
  return true;
}

}  // namespace velmora::shell::linux_platform
