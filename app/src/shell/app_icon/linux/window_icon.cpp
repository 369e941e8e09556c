/*
 * Decodes the artwork for each window icon size into a pixbuf and hands the list to GTK as the
 * default; sizes that yield no pixels are skipped.
 */
#include "shell/app_icon/linux/window_icon.h"

#include <gtk/gtk.h>

#include <memory>

#include "shell/app_icon/app_icon.h"
#include "shell/main_thread.h"

namespace velmora::shell::app_icon::linux_platform {

namespace {

void free_pixels(guchar* pixels, gpointer) { delete[] pixels; }

}  // namespace

void install_default_window_icon() {
  shell::main_thread::assert_current();
  GList* icons = nullptr;
  for (int size : kWindowIconSizes) {
    std::vector<std::uint8_t> rgba = app_icon::rgba(size);
    if (rgba.empty()) continue;
    // The pixbuf does not copy its data, so the pixels need their own array, which free_pixels
    // deletes with the pixbuf.
    auto* pixels = new guchar[rgba.size()];
    std::copy(rgba.begin(), rgba.end(), pixels);
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4, free_pixels,
                                               nullptr);
    icons = g_list_append(icons, icon);
  }
  if (icons == nullptr) return;
  gtk_window_set_default_icon_list(icons);
  // GTK holds its own references by now.
  g_list_free_full(icons, g_object_unref);
}

}  // namespace velmora::shell::app_icon::linux_platform
