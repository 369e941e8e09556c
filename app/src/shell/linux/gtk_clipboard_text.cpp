// Plain text on the desktop clipboard through GTK, which serves it from this
// process for as long as it owns the selection; where the session allows, it
// is then handed to a detached owner that outlives us (shell/detached_clipboard).
// Main thread only.

#include <gtk/gtk.h>

#include <string>

#include "shell/linux/gtk_clipboard_text.h"
#include "shell/detached_clipboard.h"
#include "shell/main_thread.h"

namespace velmora::shell {

bool write_clipboard_text(const std::string& text) {
  velmora::shell::main_thread::assert_current();
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (clipboard == nullptr) return false;
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  detached_clipboard::hand_over_text(text);
  return true;
}

}  // namespace velmora::shell
