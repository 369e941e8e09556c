/*
 * Loads a picture or names a video off the main thread, then shows it in a single top-level window
 * on the main thread. load_preview does the slow decoding and scaling and hands the result over as
 * a shared PreviewMedia; show_quick_look wraps it in a heap-allocated Preview and builds either a
 * drawing area or a PreviewPlayer view. GTK callbacks then work on that Preview through raw
 * pointers until the window's destroy signal reaches on_destroy, which frees it. The global
 * `current` points at the open preview and is what lets a new one close the old.
 */
#include "history/file_actions/linux/quick_look_window.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "history/file_actions/linux/preview_player.h"
#include "history/file_actions/preview_geometry.h"
#include "shell/main_thread.h"
#include "shell/shares/media_checks.h"

namespace velmora::history::file_actions::linux_platform {

// Takes one of three shapes: a video has only its path, an animated image has `animation` alone,
// and a still image has `animation`, `still` and `fitted`. The drawing code tells the image kinds
// apart by whether `still` is null. The struct owns one reference to each object it holds, so it
// cannot be copied.
struct PreviewMedia {
  std::string path;
  bool video = false;
  // Images: the decoded animation, and for a still image its pixels as a
  // cairo surface, made on the decoding thread so drawing only scales.
  GdkPixbufAnimation* animation = nullptr;
  cairo_surface_t* still = nullptr;
  // The still picture already scaled for the window's first size: scaling a
  // large picture takes tens of milliseconds, too long for the first draw.
  cairo_surface_t* fitted = nullptr;

  PreviewMedia() = default;
  PreviewMedia(const PreviewMedia&) = delete;
  PreviewMedia& operator=(const PreviewMedia&) = delete;
  ~PreviewMedia() {
    if (fitted != nullptr) cairo_surface_destroy(fitted);
    if (still != nullptr) cairo_surface_destroy(still);
    if (animation != nullptr) g_object_unref(animation);
  }
};

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 480;

// Cairo wants premultiplied native-endian ARGB; GdkPixbuf holds RGB(A) bytes.
cairo_surface_t* surface_of(GdkPixbuf* pixbuf) {
  // Rows are located by each side's own stride because either may be padded, and pixels advance by
  // 3 or 4 bytes depending on whether there is alpha.
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int from_stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* from = gdk_pixbuf_read_pixels(pixbuf);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Cairo reports a failed allocation through an error surface rather than null, so the status has
  // to be checked before the pixels are touched.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // Cairo needs a flush before its pixels are written directly and a mark_dirty afterwards, or it
  // may keep using stale contents.
  cairo_surface_flush(surface);
  unsigned char* to = cairo_image_surface_get_data(surface);
  const int to_stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    const guchar* in = from + static_cast<std::ptrdiff_t>(y) * from_stride;
    auto* out = reinterpret_cast<std::uint32_t*>(to + static_cast<std::ptrdiff_t>(y) * to_stride);
    for (int x = 0; x < width; ++x, in += channels) {
      const std::uint32_t a = channels == 4 ? in[3] : 255;
      // Adding 127 rounds the division to nearest. With v = 200 and a = 128 this is (25600 + 127)
      // / 255 = 100; with a = 255 the value comes out unchanged.
      auto pre = [a](std::uint32_t v) { return (v * a + 127) / 255; };
      out[x] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// State of one open window. show_quick_look allocates it and, once the window is wired up,
// on_destroy is the place that deletes it; the callbacks hold plain pointers to it in between.
struct Preview {
  GtkWidget* window = nullptr;
  std::unique_ptr<PreviewPlayer> player;  // videos only
  std::shared_ptr<PreviewMedia> media;
  GdkPixbufAnimationIter* frames = nullptr;  // animated images only
  // Source id of the pending frame timeout, 0 when none is pending.
  guint frame_timer = 0;
  // The still picture scaled for the last drawn size, so a redraw copies.
  cairo_surface_t* scaled = nullptr;
  int scaled_width = 0, scaled_height = 0;
  std::function<void()> closed;
  shell::PreviewTexts texts;
};

// The open preview; touched only on the main thread.
Preview* current = nullptr;

gboolean on_key(GtkWidget* window, GdkEventKey* event, gpointer) {
  // This handler runs before the window passes the key to its focused child, so Space closes the
  // preview instead of pressing the video's play button. Destroying the window runs on_destroy,
  // which frees the state.
  if (event->keyval == GDK_KEY_Escape || event->keyval == GDK_KEY_space) {
    gtk_widget_destroy(window);
    return TRUE;
  }
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* preview = static_cast<Preview*>(data);
  // Cleared before `closed` runs, so that callback sees no open preview and may show another one.
  if (current == preview) current = nullptr;
  // A timeout left running would call on_frame, which reads the Preview deleted below.
  if (preview->frame_timer != 0) g_source_remove(preview->frame_timer);
  if (preview->frames != nullptr) g_object_unref(preview->frames);
  if (preview->scaled != nullptr) cairo_surface_destroy(preview->scaled);
  // The callback is moved out so that it can run after the Preview, and with it any video player,
  // is gone.
  auto closed = std::exchange(preview->closed, nullptr);
  delete preview;
  if (closed) closed();
}

// The picture drawn at `fit`, from a surface of `width` x `height` pixels.
void paint_scaled(cairo_t* cr, cairo_surface_t* source, int width, int height, const PreviewRect& fit) {
  cairo_save(cr);
  // Translating before scaling keeps the offset in target units. A 4000 pixel wide picture fitted
  // to 640 is then drawn with a factor of 0.16 from fit.x.
  cairo_translate(cr, fit.x, fit.y);
  cairo_scale(cr, static_cast<double>(fit.width) / width, static_cast<double>(fit.height) / height);
  cairo_set_source_surface(cr, source, 0, 0);
  // The filter belongs to the source pattern, so it has to be set after the source and again for
  // each new one.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

// The still picture scaled to fit a `box_width` x `box_height` area.
cairo_surface_t* scaled_to_fit(cairo_surface_t* still, int box_width, int box_height) {
  const int width = cairo_image_surface_get_width(still);
  const int height = cairo_image_surface_get_height(still);
  PreviewRect fit = fit_picture(width, height, box_width, box_height);
  cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, fit.width, fit.height);
  cairo_t* scaling = cairo_create(scaled);
  // The new surface is exactly as large as the fitted picture, so the centring offset is left out
  // here and applied when on_draw places it.
  paint_scaled(scaling, still, width, height, {0, 0, fit.width, fit.height});
  cairo_destroy(scaling);
  return scaled;
}

gboolean on_draw(GtkWidget* area, cairo_t* cr, gpointer data) {
  auto* preview = static_cast<Preview*>(data);
  const int box_width = gtk_widget_get_allocated_width(area);
  const int box_height = gtk_widget_get_allocated_height(area);
  if (preview->media->still != nullptr) {
    cairo_surface_t* still = preview->media->still;
    const int width = cairo_image_surface_get_width(still);
    const int height = cairo_image_surface_get_height(still);
    PreviewRect fit = fit_picture(width, height, box_width, box_height);
    // Rescaling is keyed on the fitted size, not the window size: widening a window whose height
    // already limits the picture moves it without scaling it again.
    if (preview->scaled == nullptr || preview->scaled_width != fit.width || preview->scaled_height != fit.height) {
      if (preview->scaled != nullptr) cairo_surface_destroy(preview->scaled);
      preview->scaled = scaled_to_fit(still, box_width, box_height);
      preview->scaled_width = fit.width;
      preview->scaled_height = fit.height;
    }
    cairo_set_source_surface(cr, preview->scaled, fit.x, fit.y);
    cairo_paint(cr);
    return TRUE;
  }
  // Animated images are scaled on each draw, because the pixels change with the frame and a cached
  // copy would soon be stale.
  if (preview->frames == nullptr) return FALSE;
  // The iterator owns this pixbuf, so it is not released here, and it may not be kept past the
  // next advance.
  GdkPixbuf* frame = gdk_pixbuf_animation_iter_get_pixbuf(preview->frames);
  const int width = gdk_pixbuf_get_width(frame);
  const int height = gdk_pixbuf_get_height(frame);
  PreviewRect fit = fit_picture(width, height, box_width, box_height);
  cairo_save(cr);
  cairo_translate(cr, fit.x, fit.y);
  cairo_scale(cr, static_cast<double>(fit.width) / width, static_cast<double>(fit.height) / height);
  gdk_cairo_set_source_pixbuf(cr, frame, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  return TRUE;
}

void schedule_next_frame(Preview& preview, GtkWidget* area);

gboolean on_frame(gpointer data) {
  auto* area = static_cast<GtkWidget*>(data);
  auto* preview = static_cast<Preview*>(g_object_get_data(G_OBJECT(area), "velmora-preview"));
  // This source ends when the function returns, so its id is forgotten first. If the next frame
  // has no delay, nothing replaces it, and on_destroy must not remove a source that no longer
  // exists.
  preview->frame_timer = 0;
  // A null time means now, so the animation follows the clock and skips ahead if a timeout came
  // late.
  gdk_pixbuf_animation_iter_advance(preview->frames, nullptr);
  gtk_widget_queue_draw(area);
  schedule_next_frame(*preview, area);
  return G_SOURCE_REMOVE;
}

void schedule_next_frame(Preview& preview, GtkWidget* area) {
  // A delay of -1 means the frame stays for good, and no timer is set. Other delays are raised to
  // at least 20 ms, so a file asking for 0 or 10 cannot keep the main loop busy.
  int delay = gdk_pixbuf_animation_iter_get_delay_time(preview.frames);
  if (delay >= 0) preview.frame_timer = g_timeout_add(static_cast<guint>(std::max(delay, 20)), on_frame, area);
}

// Size requests of 1 x 1: the picture follows the window, never the reverse.
GtkWidget* image_view(Preview& preview) {
  if (cairo_surface_t* fitted = preview.media->fitted) {
    // An extra reference is taken because both sides release theirs: on_destroy drops `scaled`,
    // and PreviewMedia drops `fitted`.
    preview.scaled = cairo_surface_reference(fitted);
    preview.scaled_width = cairo_image_surface_get_width(fitted);
    preview.scaled_height = cairo_image_surface_get_height(fitted);
  }
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, 1, 1);
  // The frame timeout receives only the widget, so on_frame finds its Preview through this key.
  g_object_set_data(G_OBJECT(area), "velmora-preview", &preview);
  g_signal_connect(area, "draw", G_CALLBACK(on_draw), &preview);
  if (preview.media->still == nullptr) {
    preview.frames = gdk_pixbuf_animation_get_iter(preview.media->animation, nullptr);
    schedule_next_frame(preview, area);
  }
  return area;
}

// The work area of the display under the pointer, where every other window of
// the application opens too.
PreviewRect work_area_of(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkMonitor* monitor = nullptr;
  if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
  }
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  // Used when no monitor is found. Its 32 extra units are the margin place_preview subtracts, so
  // the window keeps 720 x 480 and lands at 16, 16.
  GdkRectangle area{0, 0, kWidth + 32, kHeight + 32};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.width, area.height};
}

}  // namespace

namespace blocking {

std::shared_ptr<PreviewMedia> load_preview(const std::string& path) {
  // GTK and GLib expect UTF-8 text, so other paths are refused before any decoding.
  if (!g_utf8_validate(path.c_str(), -1, nullptr)) return nullptr;
  auto media = std::make_shared<PreviewMedia>();
  media->path = path;
  if (shell::shares::lower_extension(path) == "mp4") {
    media->video = true;
    return media;
  }
  media->animation = gdk_pixbuf_animation_new_from_file(path.c_str(), nullptr);
  if (media->animation == nullptr) return nullptr;
  if (gdk_pixbuf_animation_is_static_image(media->animation)) {
    // The static image is borrowed from the animation, which stays in `media`; surface_of copies
    // its pixels.
    media->still = surface_of(gdk_pixbuf_animation_get_static_image(media->animation));
    if (media->still == nullptr) return nullptr;
    // Scaled for the default window size. If the work area makes the window smaller, on_draw
    // notices the different fit and scales again.
    media->fitted = scaled_to_fit(media->still, kWidth, kHeight);
  }
  return media;
}

}  // namespace blocking

bool show_quick_look(std::shared_ptr<PreviewMedia> media, shell::PreviewTexts texts, std::function<void()> closed) {
  shell::main_thread::assert_current();
  // Destroying the window runs on_destroy before this call returns, so the old preview's `closed`
  // has already run and `current` is null when the new one is built.
  if (current != nullptr) gtk_widget_destroy(current->window);
  if (!media) return false;

  auto* preview = new Preview{};
  preview->media = std::move(media);
  preview->texts = std::move(texts);
  if (preview->media->video) preview->player = PreviewPlayer::open(preview->media->path, preview->texts.play, preview->texts.pause);
  GtkWidget* content = preview->media->video ? (preview->player ? preview->player->view() : nullptr) : image_view(*preview);
  // Reached when the video player could not be opened. `closed` has not been stored yet, so a
  // false result means it is never called.
  if (content == nullptr) {
    delete preview;
    return false;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  preview->window = window;
  preview->closed = std::move(closed);
  gtk_window_set_title(GTK_WINDOW(window), preview->texts.title.c_str());
  gtk_container_add(GTK_CONTAINER(window), content);
  // Preroll comes after the view is added to the window and before the window is shown.
  if (preview->player) preview->player->preroll();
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

}  // namespace velmora::history::file_actions::linux_platform
