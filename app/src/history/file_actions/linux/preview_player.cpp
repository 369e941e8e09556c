/*
 * Builds a GTK box holding a video picture and a play/pause button, driven by a GStreamer playbin.
 * Clicks and bus messages arrive as static callbacks carrying a raw pointer to the player object,
 * and both end in the same pair of facts: playing_ and the button's label. The order of use is
 * open, then packing the view into a window, then preroll, after which the button takes over. The
 * destructor stops the pipeline but leaves the widgets to their container.
 */
#include "history/file_actions/linux/preview_player.h"

#include <utility>

namespace velmora::history::file_actions::linux_platform {

std::unique_ptr<PreviewPlayer> PreviewPlayer::open(const std::string& path, std::string play_label,
                                                   std::string pause_label) {
  if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr)) return nullptr;
  GstElement* player = gst_element_factory_make("playbin", nullptr);
  GstElement* sink = gst_element_factory_make("gtksink", nullptr);
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // Creation can fail for one piece and succeed for another, so whatever was made is released
  // here; g_free accepts null.
  if (player == nullptr || sink == nullptr || uri == nullptr) {
    if (player != nullptr) gst_object_unref(player);
    if (sink != nullptr) gst_object_unref(sink);
    g_free(uri);
    return nullptr;
  }
  std::unique_ptr<PreviewPlayer> made(new PreviewPlayer);
  made->player_ = player;
  made->play_label_ = std::move(play_label);
  made->pause_label_ = std::move(pause_label);
  GtkWidget* picture = nullptr;
  // Reading the property gives a new reference to the sink's widget, which is dropped below once
  // the box holds its own.
  g_object_get(sink, "widget", &picture, nullptr);
  // The player takes over the sink here, so the sink needs no unref of its own from now on.
  g_object_set(player, "uri", uri, "video-sink", sink, nullptr);
  g_free(uri);

  made->view_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(made->view_), picture, TRUE, TRUE, 0);
  g_object_unref(picture);
  made->button_ = gtk_button_new_with_label(made->play_label_.c_str());
  // The signal and the bus watch keep this raw address. Moving the unique_ptr does not change it,
  // but the object must outlive both callbacks.
  g_signal_connect(made->button_, "clicked", G_CALLBACK(on_clicked), made.get());
  gtk_box_pack_start(GTK_BOX(made->view_), made->button_, FALSE, FALSE, 0);

  GstBus* bus = gst_element_get_bus(player);
  made->bus_watch_ = gst_bus_add_watch(bus, on_message, made.get());
  gst_object_unref(bus);
  return made;
}

PreviewPlayer::~PreviewPlayer() {
  // The watch goes first so that no queued message reaches on_message with a dead pointer.
  if (bus_watch_ != 0) g_source_remove(bus_watch_);
  // GStreamer requires an element to be in the NULL state before its last reference is dropped.
  gst_element_set_state(player_, GST_STATE_NULL);
  gst_object_unref(player_);
}

void PreviewPlayer::preroll() { gst_element_set_state(player_, GST_STATE_PAUSED); }

void PreviewPlayer::on_clicked(GtkButton*, gpointer self) { static_cast<PreviewPlayer*>(self)->toggle(); }

gboolean PreviewPlayer::on_message(GstBus*, GstMessage* message, gpointer self) {
  auto* player = static_cast<PreviewPlayer*>(self);
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
    gst_element_set_state(player->player_, GST_STATE_PAUSED);
    // The flushing seek clears the ended state and returns to time 0, so the next click plays from
    // the start.
    gst_element_seek_simple(player->player_, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
    player->show_paused();
  }
  return G_SOURCE_CONTINUE;
}

void PreviewPlayer::toggle() {
  if (playing_) {
    gst_element_set_state(player_, GST_STATE_PAUSED);
    show_paused();
    return;
  }
  // Only the first play goes through READY. That state discards the stream position, so doing it
  // on later clicks would restart the video instead of resuming it.
  if (!ever_played_) {
    // PulseAudio's client library lets the clock of an output that has only
    // ever been paused run on from the moment the output opened, at preroll,
    // so the first sound was placed that far ahead: picture and sound stood
    // still for as long as the window had been open. The first play opens the
    // output afresh.
    gst_element_set_state(player_, GST_STATE_READY);
    ever_played_ = true;
  }
  gst_element_set_state(player_, GST_STATE_PLAYING);
  playing_ = true;
  gtk_button_set_label(GTK_BUTTON(button_), pause_label_.c_str());
}

void PreviewPlayer::show_paused() {
  playing_ = false;
  gtk_button_set_label(GTK_BUTTON(button_), play_label_.c_str());
}

}  // namespace velmora::history::file_actions::linux_platform
