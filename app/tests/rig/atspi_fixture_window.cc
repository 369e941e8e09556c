// The window the accessibility rig reads: a native GTK button above a web view
// with a button, a link holding text and a table. It places itself at the top
// left of the screen (or at x, y), 800 x 600, and prints "ready" once the page
// has loaded.
// Usage: atspi_fixture_window <page.html> [<x> <y>]

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace {

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::printf("ready\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2 && argc != 4) return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_window_move(GTK_WINDOW(window), argc == 4 ? std::atoi(argv[2]) : 0, argc == 4 ? std::atoi(argv[3]) : 0);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* native = gtk_button_new_with_label("Native");
  gtk_widget_set_size_request(native, 800, 60);
  GtkWidget* view = webkit_web_view_new();
  gtk_widget_set_vexpand(view, TRUE);
  gtk_box_pack_start(GTK_BOX(box), native, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), nullptr);

  gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
