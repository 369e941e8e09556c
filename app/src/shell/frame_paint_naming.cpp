/*
 * Keeps a watchdog activity open from a frame clock's before-paint to its after-paint. A record
 * for each window hooks the clock on realize, lets it go on unrealize, and is freed with the
 * window's data.
 */
#include "shell/frame_paint_naming.h"

#include <gtk/gtk.h>

#include <optional>

#include "shell/main_loop_watchdog.h"

namespace velmora::shell::frame_paint_naming {
namespace {

struct Frames {
  std::string name;
  GdkFrameClock* clock = nullptr;  // while realized
  std::optional<main_loop_watchdog::Activity> frame{};
};

void before_paint(GdkFrameClock*, gpointer data) {
  auto* frames = static_cast<Frames*>(data);
  // Ends an activity whose after-paint did not arrive before the next one starts.
  frames->frame.reset();
  frames->frame.emplace("paint", frames->name);
}

void after_paint(GdkFrameClock*, gpointer data) { static_cast<Frames*>(data)->frame.reset(); }

void forget_clock(Frames* frames) {
  frames->frame.reset();
  // Matches on the data pointer, so both paint handlers go together; one left behind would be
  // called with a freed record.
  if (frames->clock != nullptr) g_signal_handlers_disconnect_by_data(frames->clock, frames);
  frames->clock = nullptr;
}

// The frame clock is the GdkWindow's: it exists from the realize to the unrealize.
void realized(GtkWidget* widget, gpointer data) {
  auto* frames = static_cast<Frames*>(data);
  forget_clock(frames);
  // Held without a reference, which is why unrealize has to clear it.
  frames->clock = gtk_widget_get_frame_clock(widget);
  if (frames->clock == nullptr) return;
  g_signal_connect(frames->clock, "before-paint", G_CALLBACK(before_paint), frames);
  // After every other handler, so the paint itself is inside.
  g_signal_connect_after(frames->clock, "after-paint", G_CALLBACK(after_paint), frames);
}

void unrealized(GtkWidget*, gpointer data) { forget_clock(static_cast<Frames*>(data)); }

}  // namespace

void name_frames(GtkWidget* window, const std::string& label) {
  auto* frames = new Frames{label};
  g_signal_connect_after(window, "realize", G_CALLBACK(realized), frames);
  // Runs before GTK's own unrealize handler, while the GdkWindow and its clock still exist.
  g_signal_connect(window, "unrealize", G_CALLBACK(unrealized), frames);
  g_object_set_data_full(G_OBJECT(window), "velmora-frame-paint-naming", frames, [](gpointer data) {
    auto* owned = static_cast<Frames*>(data);
    forget_clock(owned);
    delete owned;
  });
}

}  // namespace velmora::shell::frame_paint_naming
