// Plain text on the CLIPBOARD selection. X11 keeps the data with its owner, so
// the text is also handed to a clipboard manager, when one runs, to outlive us;
// in a Wayland session with data-control, to wl-copy (shell/detached_clipboard).
// Main thread only.

#include <gtk/gtk.h>

#include <string>

#include "shell/detached_clipboard.h"
#include "shell/main_thread.h"

namespace velmora::shell {

bool set_clipboard_text(const std::string& text) {
  main_thread::assert_current();
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (clipboard == nullptr) return false;
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  detached_clipboard::hand_over_text(text);
  gtk_clipboard_store(clipboard);
  return true;
}

}  // namespace velmora::shell
