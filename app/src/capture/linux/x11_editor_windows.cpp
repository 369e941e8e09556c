#include "capture/linux/x11_editor_windows.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>

#include "capture/linux/xcb_input_shape.h"
#include "capture/warm/one_shot.h"
#include "core/log.h"
#include "shell/application.h"
#include "shell/main_thread.h"
#include "shell/web_window.h"

namespace velmora::capture::linux {

namespace {

using editor_pointer::CapturePanelError;
using Outcome = std::expected<void, CapturePanelError>;
using Sender = capture::warm::OneShot<Outcome>::Sender;

template <class F>
void post_answer(Sender sender, F work) {
  auto shared = std::make_shared<Sender>(std::move(sender));
  shell::main_thread::post([shared, work = std::move(work)]() mutable {
    if (auto answer = work()) shared->send(std::move(*answer));
  });
}

}  // namespace

void X11EditorWindows::Disconnect::operator()(xcb_connection_t* c) const { xcb_disconnect(c); }

X11EditorWindows::X11EditorWindows(shell::Application& app, std::function<bool(const std::string&)> is_editor)
    : app_(app), is_editor_(std::move(is_editor)) {}

bool X11EditorWindows::is_editor(const std::string& label) { return is_editor_(label); }

capture::warm::OneShot<Outcome>::Receiver X11EditorWindows::request(std::string label,
                                                                  std::vector<platform::types::Rect> regions,
                                                                  std::uint64_t revision) {
  auto [sender, receiver] = capture::warm::OneShot<Outcome>::make();
  // A task left after this object is gone closes the channel unanswered.
  post_answer(std::move(sender), [weak = weak_from_this(), label = std::move(label), regions = std::move(regions),
                                  revision]() mutable -> std::optional<Outcome> {
    auto self = weak.lock();
    if (!self) return std::nullopt;
    return self->apply(label, std::move(regions), revision);
  });
  return std::move(receiver);
}

asio::awaitable<Outcome> X11EditorWindows::update(std::string label, std::vector<platform::types::Rect> regions,
                                                  std::uint64_t revision) {
  auto receiver = request(std::move(label), std::move(regions), revision);
  std::optional<Outcome> answer = co_await receiver.receive();
  co_return answer ? *answer : Outcome{std::unexpected(CapturePanelError::Unavailable)};
}

void X11EditorWindows::forget(const std::string& label) {
  shell::main_thread::assert_current();
  shapes_.forget(label);
  reshaped_on_map_.erase(label);
}

// A window manager gives a window it manages a frame of its own, and openbox
// copies the client's input shape onto that frame only when it hears of a
// change: a shape set before it manages the window (the editor is promoted
// from an override-redirect overlay, and under load the first report lands
// before openbox has taken the window) leaves the frame taking every click.
// The window is mapped once managed, so the shape set again then is heard.
void X11EditorWindows::reshape_on_map(const std::string& label) {
  if (reshaped_on_map_.contains(label)) return;
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return;
  struct Watch {
    std::weak_ptr<X11EditorWindows> owner;
    std::string label;
  };
  g_signal_connect_data(
      window->widget(), "map-event",
      G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        auto* watch = static_cast<Watch*>(data);
        if (auto self = watch->owner.lock()) (void)self->reshape(watch->label);
        return FALSE;
      }),
      new Watch{weak_from_this(), label}, [](gpointer data, GClosure*) { delete static_cast<Watch*>(data); },
      GConnectFlags(0));
  reshaped_on_map_.insert(label);
}

bool X11EditorWindows::pass_through(const std::string& label, bool on, std::optional<platform::types::Rect> hole) {
  shell::main_thread::assert_current();
  GdkWindow* gdk = x11_window(label);
  if (gdk == nullptr) return false;
  std::optional<editor_pointer::PixelRect> hole_pixels;
  if (on && hole) {
    // Grown outwards to whole pixels, so no edge row of the region stays covered.
    int origin_x = 0, origin_y = 0;
    gdk_window_get_origin(gdk, &origin_x, &origin_y);
    const double scale = gdk_window_get_scale_factor(gdk);
    const double left = std::floor((hole->x - origin_x) * scale);
    const double top = std::floor((hole->y - origin_y) * scale);
    const double right = std::ceil((hole->x + hole->width - origin_x) * scale);
    const double bottom = std::ceil((hole->y + hole->height - origin_y) * scale);
    if (std::isfinite(left) && std::isfinite(top) && right > left && bottom > top)
      hole_pixels = editor_pointer::PixelRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                                              static_cast<std::uint32_t>(right - left),
                                              static_cast<std::uint32_t>(bottom - top)};
  }
  shapes_.pass_through(label, on, hole_pixels);
  if (!reshape(label)) return false;
  const int scale = gdk_window_get_scale_factor(gdk);
  const auto width = static_cast<std::uint32_t>(std::max(gdk_window_get_width(gdk) * scale, 0));
  const auto height = static_cast<std::uint32_t>(std::max(gdk_window_get_height(gdk) * scale, 0));
  xcb_connection_t* shaping = connection(gdk);
  return shaping != nullptr && set_bounding_shape(shaping, static_cast<std::uint32_t>(gdk_x11_window_get_xid(gdk)),
                                                  shapes_.bounding(label, width, height))
                                   .has_value();
}

Outcome X11EditorWindows::apply(const std::string& label, std::vector<platform::types::Rect> regions,
                                std::uint64_t revision) {
  shell::main_thread::assert_current();
  if (x11_window(label) == nullptr) {
    shapes_.forget_report(label);
    return std::unexpected(CapturePanelError::Unavailable);
  }
  // An older or repeated report changes nothing and is no failure.
  if (!shapes_.accept(label, std::move(regions), revision)) return {};
  reshape_on_map(label);
  auto set = reshape(label);
  if (!set) core::log::line("editor-input-shape-failed", {{"label", label}});
  return set;
}

GdkWindow* X11EditorWindows::x11_window(const std::string& label) {
  shell::WebWindow* window = app_.window(label);
  GdkWindow* gdk = window != nullptr ? gtk_widget_get_window(window->widget()) : nullptr;
  return gdk != nullptr && GDK_IS_X11_WINDOW(gdk) ? gdk : nullptr;
}

Outcome X11EditorWindows::reshape(const std::string& label) {
  GdkWindow* gdk = x11_window(label);
  if (gdk == nullptr) {
    shapes_.forget_report(label);
    return std::unexpected(CapturePanelError::Unavailable);
  }
  const int scale = gdk_window_get_scale_factor(gdk);
  const auto width = static_cast<std::uint32_t>(std::max(gdk_window_get_width(gdk) * scale, 0));
  const auto height = static_cast<std::uint32_t>(std::max(gdk_window_get_height(gdk) * scale, 0));
  xcb_connection_t* shaping = connection(gdk);
  Outcome set = shaping != nullptr
                    ? set_input_shape(shaping, static_cast<std::uint32_t>(gdk_x11_window_get_xid(gdk)),
                                      shapes_.shape(label, width, height))
                    : Outcome{std::unexpected(CapturePanelError::Unavailable)};
  if (!set) shapes_.forget_report(label);
  return set;
}

xcb_connection_t* X11EditorWindows::connection(GdkWindow* gdk) {
  if (!connection_ || xcb_connection_has_error(connection_.get())) {
    connection_.reset(xcb_connect(gdk_display_get_name(gdk_window_get_display(gdk)), nullptr));
    if (xcb_connection_has_error(connection_.get())) return nullptr;
  }
  return connection_.get();
}

}  // namespace velmora::capture::linux
