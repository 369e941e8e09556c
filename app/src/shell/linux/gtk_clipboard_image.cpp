/*
 * Puts an image on the clipboard by promise: GTK gets a heap-held shared pointer, provide hands
 * out the bytes when they are asked for, and forget drops the pointer once GTK is done with it.
 */
#include "shell/linux/gtk_clipboard_image.h"

#include <gtk/gtk.h>

#include "shell/main_thread.h"

namespace velmora::shell::linux_platform {
namespace {

using Held = std::shared_ptr<const std::string>;

void provide(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
  const Held& bytes = *static_cast<Held*>(data);
  // The 8 is the unit size in bits, so the length counts bytes.
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         reinterpret_cast<const guchar*>(bytes->data()), static_cast<gint>(bytes->size()));
}

void forget(GtkClipboard*, gpointer data) { delete static_cast<Held*>(data); }

}  // namespace

bool own_clipboard_image(std::shared_ptr<const std::string> bytes, const std::string& mime) {
  shell::main_thread::assert_current();
  if (!bytes || bytes->empty()) return false;
  // GTK copies the targets' names.
  const GtkTargetEntry targets[] = {{const_cast<gchar*>(mime.c_str()), 0, 0}};
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  auto* held = new Held(std::move(bytes));
  if (clipboard == nullptr ||
      !gtk_clipboard_set_with_data(clipboard, targets, G_N_ELEMENTS(targets), provide, forget, held)) {
    // After a refusal GTK never calls forget, so the holder is freed here; after success it is
    // GTK's to release.
    delete held;
    return false;
  }
  return true;
}

}  // namespace velmora::shell::linux_platform
