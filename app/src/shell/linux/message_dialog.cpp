// The failure dialog of actions started outside any window: error-styled, one
// OK button, answered without blocking the main loop. Main thread only.

#include <gtk/gtk.h>

#include <string>

#include "shell/main_thread.h"

namespace velmora::shell {

void show_error_message(const std::string& title, const std::string& message) {
  main_thread::assert_current();
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace velmora::shell
