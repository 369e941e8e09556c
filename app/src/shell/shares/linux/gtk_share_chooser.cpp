/*
 * Shows one application chooser at a time and starts the picked application with the file. The
 * dialog's signals drive the rest: a response launches if it was OK and destroys the dialog, and
 * the destroy handler frees the chooser record and reports the close. Whether the dialog goes away
 * by a response, with its parent window or for a newer chooser, it ends in that handler.
 */
#include "shell/shares/linux/gtk_share_chooser.h"

#include <gtk/gtk.h>

#include <memory>

#include <utility>

#include "core/log.h"
#include "shell/main_thread.h"
#include "shell/shares/media_checks.h"

namespace velmora::shell::shares::linux_platform {

namespace {

struct OpenChooser {
  GtkWidget* dialog = nullptr;
  std::string path;
  std::function<void(bool)> closed;
};

// The chooser of the latest share; touched only on the main thread.
OpenChooser* current_chooser = nullptr;

void launch(GAppInfo* app, const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  // A one-element list on the stack: the launch does not take it over, so only the file is
  // released afterwards.
  GList files{file, nullptr, nullptr};
  GError* error = nullptr;
  if (!g_app_info_launch(app, &files, nullptr, &error)) {
    core::log::line("share-launch-failed", {{"reason", error != nullptr ? error->message : "unknown"}});
    g_clear_error(&error);
  }
  g_object_unref(file);
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* chooser = static_cast<OpenChooser*>(data);
  if (response == GTK_RESPONSE_OK) {
    if (GAppInfo* app = gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog))) {
      launch(app, chooser->path);
      g_object_unref(app);
    }
  }
  // The destroy handler runs inside this call and deletes chooser, so nothing may use it
  // afterwards.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_destroy(GtkWidget*, gpointer data) {
  std::unique_ptr<OpenChooser> chooser(static_cast<OpenChooser*>(data));
  // Cleared before the callback runs, so a callback that opens another chooser finds no pointer to
  // the dying dialog.
  if (current_chooser == chooser.get()) current_chooser = nullptr;
  if (chooser->closed) std::exchange(chooser->closed, nullptr)(true);
}

}  // namespace

void show_share_chooser(GtkWindow* parent, const std::string& path, std::function<void(bool)> closed) {
  shell::main_thread::assert_current();
  if (!validate_share_media_path(path) || !g_utf8_validate(path.c_str(), -1, nullptr)) {
    closed(false);
    return;
  }
  GFile* file = g_file_new_for_path(path.c_str());
  GtkWidget* dialog = gtk_app_chooser_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, file);
  g_object_unref(file);
  if (dialog == nullptr) {
    closed(false);
    return;
  }
  // Destroying the old dialog runs on_destroy at once, which answers the earlier caller before the
  // new chooser is stored.
  if (current_chooser != nullptr) gtk_widget_destroy(current_chooser->dialog);
  auto* chooser = new OpenChooser{dialog, path, std::move(closed)};
  current_chooser = chooser;
  gtk_window_set_title(GTK_WINDOW(dialog), "Share");
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_MOUSE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), chooser);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), chooser);
  gtk_widget_show(dialog);
}

}  // namespace velmora::shell::shares::linux_platform
