#include "shell/first_frame_hold.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <utility>

namespace velmora::shell {
namespace {

// Resolves after the frame the web process paints once the page is shown:
// animation-frame callbacks run before that paint, and a task queued from one
// runs after its frame has gone to the UI process, on the same connection as
// this answer. In a world of its own, so the page's globals are not touched.
constexpr const char* kAfterNextFrame =
    "await new Promise(done => requestAnimationFrame(() => setTimeout(done, 0)));";
constexpr const char* kWorld = "velmora-first-frame";

}  // namespace

struct FirstFrameHold::Ticket {
  FirstFrameHold* owner;
};

void FirstFrameHold::hold() {
  if (holding()) return;
  gtk_widget_realize(window_);
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk == nullptr) return;
  gdk_window_freeze_updates(gdk);
  frozen_ = GDK_WINDOW(g_object_ref(gdk));
  ticket_ = new Ticket{this};
  webkit_web_view_call_async_javascript_function(
      view_, kAfterNextFrame, -1, nullptr, nullptr, kWorld, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        // Answered or failed (a web process that went away): either way the
        // wait is over; a forgotten hold left its ticket without an owner.
        if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result,
                                                                                       nullptr)) {
          g_object_unref(value);
        }
        auto* ticket = static_cast<Ticket*>(data);
        if (ticket->owner != nullptr) ticket->owner->release();
        delete ticket;
      },
      ticket_);
  limit_source_ = g_timeout_add(static_cast<guint>(kLimit.count()), [](gpointer data) {
    auto* self = static_cast<FirstFrameHold*>(data);
    self->limit_source_ = 0;
    self->release();
    return G_SOURCE_REMOVE;
  }, this);
}

void FirstFrameHold::release() {
  if (!holding()) return;
  GdkWindow* frozen = std::exchange(frozen_, nullptr);
  forget();
  gdk_window_thaw_updates(frozen);
  g_object_unref(frozen);
}

void FirstFrameHold::forget() {
  if (ticket_ != nullptr) {
    ticket_->owner = nullptr;
    ticket_ = nullptr;
  }
  if (limit_source_ != 0) {
    g_source_remove(limit_source_);
    limit_source_ = 0;
  }
  if (frozen_ != nullptr) g_object_unref(std::exchange(frozen_, nullptr));
}

}  // namespace velmora::shell
