/*
 * Offers a file's URI on the clipboard without handing it over at once: copy_file_reference
 * registers two callbacks and a heap string, and GTK calls provide when an application asks for
 * the data. The string must outlive the copy call, so forget deletes it once the clipboard
 * contents are replaced or cleared.
 */
#include "shell/shares/linux/gtk_file_clipboard.h"

#include <gtk/gtk.h>

#include "shell/main_thread.h"

namespace velmora::shell::shares::linux_platform {

namespace {

enum Target : guint { uri_list, gnome_copied };

void provide(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  const auto* uri = static_cast<const std::string*>(data);
  // A URI list ends its lines with CR LF; the other target wants the verb on a line before the
  // URI.
  std::string text = info == gnome_copied ? "copy\n" + *uri : *uri + "\r\n";
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         reinterpret_cast<const guchar*>(text.data()), static_cast<gint>(text.size()));
}

void forget(GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }

}  // namespace

bool copy_file_reference(const std::string& path) {
  shell::main_thread::assert_current();
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return false;
  auto* held = new std::string(uri);
  g_free(uri);
  static const GtkTargetEntry kTargets[] = {
      {const_cast<gchar*>("text/uri-list"), 0, uri_list},
      {const_cast<gchar*>("x-special/gnome-copied-files"), 0, gnome_copied},
  };
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (clipboard == nullptr ||
      !gtk_clipboard_set_with_data(clipboard, kTargets, G_N_ELEMENTS(kTargets), provide, forget, held)) {
    // GTK ignores both callbacks after a failed set, so the string is still owned here.
    delete held;
    return false;
  }
  return true;
}

}  // namespace velmora::shell::shares::linux_platform
