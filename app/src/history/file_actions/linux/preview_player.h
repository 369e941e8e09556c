#pragma once
// The video of a preview window: a GStreamer player drawing into a GTK widget
// above one button that plays and pauses. It shows the first frame and waits
// for the user to press play; at the end of the video it goes back to the
// start, ready to play again.

#include <gst/gst.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace velmora::history::file_actions::linux_platform {

class PreviewPlayer {
 public:
  // Main thread only. Null when GStreamer or its GTK sink is not installed.
  static std::unique_ptr<PreviewPlayer> open(const std::string& path, std::string play_label, std::string pause_label);
  ~PreviewPlayer();
  PreviewPlayer(const PreviewPlayer&) = delete;
  PreviewPlayer& operator=(const PreviewPlayer&) = delete;

  // The picture and its button, owned by the container it is packed into.
  GtkWidget* view() const { return view_; }
  // Shows the first frame. Only once the view is inside its window: a sink
  // whose widget has no window yet opens a window of its own for the video.
  void preroll();

 private:
  PreviewPlayer() = default;
  static void on_clicked(GtkButton* button, gpointer self);
  static gboolean on_message(GstBus* bus, GstMessage* message, gpointer self);
  void toggle();
  void show_paused();

  GstElement* player_ = nullptr;
  GtkWidget* view_ = nullptr;
  GtkWidget* button_ = nullptr;
  guint bus_watch_ = 0;
  bool playing_ = false;
  bool ever_played_ = false;
  std::string play_label_;
  std::string pause_label_;
};

}  // namespace velmora::history::file_actions::linux_platform
