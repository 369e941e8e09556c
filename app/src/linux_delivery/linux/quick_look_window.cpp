/*
 * Opens a top-level window that shows one image or video and reports when it closes.
 * show_quick_look closes the open preview, builds the content with image_view or video_view,
 * places the window and hands a heap-allocated Preview to its destroy handler. Escape, space, the
 * window's own close and a newer preview all end in on_destroy, which stops the player, frees the
 * Preview and runs the callback.
 */
#include "linux_delivery/linux/quick_look_window.h"

#include <gst/gst.h>
#include <gtk/gtk.h>

#include <utility>

#include "linux_delivery/preview_geometry.h"
#include "shares/media_checks.h"
#include "shell/main_thread.h"

namespace velmora::linux_delivery::linux_platform {

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 480;

// Belongs to the window once the destroy handler is connected; on_destroy deletes it.
struct Preview {
  GtkWidget* window = nullptr;
  GstElement* player = nullptr;
  std::function<void()> closed;
};

// The open preview; touched only on the main thread.
Preview* current = nullptr;

gboolean on_key(GtkWidget* window, GdkEventKey* event, gpointer) {
  if (event->keyval == GDK_KEY_Escape || event->keyval == GDK_KEY_space) {
    gtk_widget_destroy(window);
    return TRUE;
  }
  return FALSE;
}

// The callback is moved out and run last, after the player is gone and the Preview deleted, so it
// may open another preview without meeting half-closed state.
void on_destroy(GtkWidget*, gpointer data) {
  auto* preview = static_cast<Preview*>(data);
  if (current == preview) current = nullptr;
  if (preview->player != nullptr) {
    // GStreamer requires an element to be in the NULL state before its last reference is dropped.
    gst_element_set_state(preview->player, GST_STATE_NULL);
    gst_object_unref(preview->player);
  }
  auto closed = std::exchange(preview->closed, nullptr);
  delete preview;
  if (closed) closed();
}

void on_play(GtkButton* button, gpointer data) {
  auto* preview = static_cast<Preview*>(data);
  GstState state = GST_STATE_NULL;
  // A zero timeout returns the present state at once, so a click does not block the main thread.
  gst_element_get_state(preview->player, &state, nullptr, 0);
  bool playing = state == GST_STATE_PLAYING;
  gst_element_set_state(preview->player, playing ? GST_STATE_PAUSED : GST_STATE_PLAYING);
  gtk_button_set_label(button, playing ? "Play" : "Pause");
}

GtkWidget* image_view(const std::string& path) {
  GdkPixbufAnimation* animation = gdk_pixbuf_animation_new_from_file(path.c_str(), nullptr);
  if (animation == nullptr) return nullptr;
  GtkWidget* image = gtk_image_new_from_animation(animation);
  // The image widget holds its own reference, so the one from loading is dropped here.
  g_object_unref(animation);
  return image;
}

// A paused player whose picture shows in a GTK widget; none when the GStreamer
// elements are not installed.
GtkWidget* video_view(const std::string& path, Preview& preview) {
  if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr)) return nullptr;
  GstElement* player = gst_element_factory_make("playbin", nullptr);
  GstElement* sink = gst_element_factory_make("gtksink", nullptr);
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (player == nullptr || sink == nullptr || uri == nullptr) {
    if (player != nullptr) gst_object_unref(player);
    if (sink != nullptr) gst_object_unref(sink);
    g_free(uri);
    return nullptr;
  }
  GtkWidget* picture = nullptr;
  // g_object_get returns a new reference to the widget; it is released below, once the box holds
  // its own.
  g_object_get(sink, "widget", &picture, nullptr);
  g_object_set(player, "uri", uri, "video-sink", sink, nullptr);
  g_free(uri);
  // Pausing makes the pipeline decode up to the first frame, so a picture shows before the user
  // presses play.
  gst_element_set_state(player, GST_STATE_PAUSED);
  preview.player = player;

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), picture, TRUE, TRUE, 0);
  g_object_unref(picture);
  GtkWidget* play = gtk_button_new_with_label("Play");
  // The handler keeps this address, so the Preview must stay where it is for as long as the button
  // can be clicked.
  g_signal_connect(play, "clicked", G_CALLBACK(on_play), &preview);
  gtk_box_pack_start(GTK_BOX(box), play, FALSE, FALSE, 0);
  return box;
}

PreviewRect work_area_of(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  // Used when no monitor is found: 752 x 512 leaves exactly 720 x 480 after the 32-point margin.
  GdkRectangle area{0, 0, kWidth + 32, kHeight + 32};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.width, area.height};
}

}  // namespace

bool show_quick_look(const std::string& path, std::function<void()> closed) {
  shell::main_thread::assert_current();
  // Destroying runs on_destroy before this call returns, so the old preview's callback has
  // finished before the new one is built.
  if (current != nullptr) gtk_widget_destroy(current->window);
  if (!g_utf8_validate(path.c_str(), -1, nullptr)) return false;

  auto* preview = new Preview{};
  GtkWidget* content =
      shares::lower_extension(path) == "mp4" ? video_view(path, *preview) : image_view(path);
  if (content == nullptr) {
    if (preview->player != nullptr) gst_object_unref(preview->player);
    delete preview;
    return false;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  preview->window = window;
  // Stored only once there is content to show, so a call that returns false does not run the
  // callback.
  preview->closed = std::move(closed);
  gtk_window_set_title(GTK_WINDOW(window), "Quick Look");
  gtk_container_add(GTK_CONTAINER(window), content);
  PreviewRect placed = place_preview(kWidth, kHeight, work_area_of(window));
  gtk_window_set_default_size(GTK_WINDOW(window), placed.width, placed.height);
  gtk_window_move(GTK_WINDOW(window), placed.x, placed.y);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), preview);
  current = preview;
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  return true;
}

}  // namespace velmora::linux_delivery::linux_platform
