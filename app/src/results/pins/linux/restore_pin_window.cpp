/*
 * Undoes what fading and click-through set on a pin's GTK widget. The input shape is reset with a
 * null region, which removes it; an empty region would leave the window deaf to the pointer.
 */
#include "results/pins/linux/restore_pin_window.h"

#include <gtk/gtk.h>

#include "results/pins/linux/gtk_pin_windows.h"
#include "shell/web_window.h"

namespace velmora::results::pins::linux_platform {

bool restore_pin_window(shell::WebWindow& window) {
  GtkWidget* widget = window.widget();
  if (widget == nullptr) return false;
  gtk_widget_set_opacity(widget, 1.0);
  g_object_set_data(G_OBJECT(widget), results::pins::linux_platform::kClickThroughKey, nullptr);
  if (GdkWindow* native = gtk_widget_get_window(widget)) gdk_window_input_shape_combine_region(native, nullptr, 0, 0);
  return true;
}

}  // namespace velmora::results::pins::linux_platform
