/*
 * Limits where an editor's X11 window takes input to the areas its page reports, using SHAPE
 * requests on a separate XCB connection. update posts the report to the main thread, where apply
 * accepts it and reshape sends the request; the outcome is then checked on the blocking pool, and
 * a failure is posted back so shapes_ forgets the report. pass_through and the map-event handler
 * reuse reshape but leave the check in the background. shapes_ and connection_ are used on the
 * main thread, so the checking half works from a Sent of its own.
 */
#include "capture/linux/x11_editor_windows.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>

#include "capture/warm/one_shot.h"
#include "core/log.h"
#include "core/run_on.h"
#include "shell/application.h"
#include "shell/main_thread.h"
#include "shell/web_window.h"

namespace velmora::capture::linux {

namespace {

using editor_pointer::CapturePanelError;

template <class T, class F>
void post_answer(typename capture::warm::OneShot<T>::Sender sender, F work) {
  // The shared pointer lets the closure be copied even though it carries a sender. If work answers
  // nothing, nothing is sent and the sender dies with the task.
  auto shared = std::make_shared<typename capture::warm::OneShot<T>::Sender>(std::move(sender));
  shell::main_thread::post([shared, work = std::move(work)]() mutable {
    if (auto answer = work()) shared->send(std::move(*answer));
  });
}

// A connection of our own that knows whether the server has SHAPE, or none.
std::shared_ptr<xcb_connection_t> open_shaping(const std::string& display) {
  // An empty name becomes null, which makes XCB use the DISPLAY variable. xcb_connect returns an
  // object even when it could not connect, and the deleter disconnects that one too. The extension
  // lookup below waits for the server and is cached in the connection, so later uses need not
  // wait.
  std::shared_ptr<xcb_connection_t> c(xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr),
                                      [](xcb_connection_t* c) { xcb_disconnect(c); });
  if (xcb_connection_has_error(c.get())) return nullptr;
  (void)xcb_get_extension_data(c.get(), &xcb_shape_id);
  return c;
}

std::string display_name() {
  GdkDisplay* display = gdk_display_get_default();
  const char* name = display != nullptr ? gdk_display_get_name(display) : nullptr;
  return name != nullptr ? name : "";
}

}  // namespace

X11EditorWindows::X11EditorWindows(shell::Application& app, std::function<bool(const std::string&)> is_editor)
    : app_(app), is_editor_(std::move(is_editor)) {
  auto opened = std::make_shared<std::promise<Connection>>();
  opening_ = opened->get_future().share();
  // display_name runs in the capture list, so GDK is asked on the constructing thread and the pool
  // task gets a plain string.
  app_.pools().spawn_blocking([opened, display = display_name()] { opened->set_value(open_shaping(display)); });
}

bool X11EditorWindows::is_editor(const std::string& label) { return is_editor_(label); }

capture::warm::OneShot<X11EditorWindows::Applied>::Receiver X11EditorWindows::request(
    std::string label, std::vector<platform::types::Rect> regions, std::uint64_t revision) {
  auto [sender, receiver] = capture::warm::OneShot<Applied>::make();
  // A task left after this object is gone closes the channel unanswered.
  post_answer<Applied>(std::move(sender), [weak = weak_from_this(), label = std::move(label),
                                           regions = std::move(regions), revision]() mutable -> std::optional<Applied> {
    auto self = weak.lock();
    if (!self) return std::nullopt;
    return self->apply(label, std::move(regions), revision);
  });
  return std::move(receiver);
}

asio::awaitable<X11EditorWindows::Outcome> X11EditorWindows::update(std::string label,
                                                                    std::vector<platform::types::Rect> regions,
                                                                    std::uint64_t revision) {
  auto receiver = request(std::move(label), std::move(regions), revision);
  // The layers in turn: no answer means the task was dropped, an error comes from apply, an empty
  // optional is a stale report that counts as success, and a Sent still has to be checked.
  std::optional<Applied> answer = co_await receiver.receive();
  if (!answer) co_return Outcome{std::unexpected(CapturePanelError::Unavailable)};
  if (!*answer) co_return Outcome{std::unexpected(answer->error())};
  if (!**answer) co_return Outcome{};
  // waiter is a plain function, so its closure is not made inside this coroutine frame, where g++
  // 12 would destroy the init-captures twice.
  std::function<Outcome()> wait = waiter(std::move(***answer));
  co_return co_await core::async::run_on(asio::any_io_executor(app_.pools().blocking()), std::move(wait));
}

std::function<X11EditorWindows::Outcome()> X11EditorWindows::waiter(Sent sent) {
  return [owner = weak_from_this(), sent = std::move(sent)] { return check(owner, sent); };
}

// Runs off the main thread, so it posts the change to shapes_ instead of making it. sent shares
// the connection and keeps it open for the check. The first failure returns, which is why owner
// can be moved inside the loop.
X11EditorWindows::Outcome X11EditorWindows::check(std::weak_ptr<X11EditorWindows> owner, const Sent& sent) {
  for (const ShapeRequest& request : sent.requests) {
    if (check_shape(sent.connection.get(), request)) continue;
    core::log::line("editor-input-shape-failed", {{"label", sent.label}});
    shell::main_thread::post([owner = std::move(owner), label = sent.label] {
      if (auto self = owner.lock()) self->shapes_.forget_report(label);
    });
    return std::unexpected(CapturePanelError::Failed);
  }
  return {};
}

void X11EditorWindows::check_later(Sent sent) {
  // Nobody waits for this outcome, so it is dropped; check still logs a failure and has the report
  // forgotten.
  app_.pools().spawn_blocking([owner = weak_from_this(), sent = std::move(sent)] { (void)check(owner, sent); });
}

void X11EditorWindows::forget(const std::string& label) {
  shell::main_thread::assert_current();
  shapes_.forget(label);
  // Lets a later window with the same label get a map handler of its own.
  reshaped_on_map_.erase(label);
}

// A window manager gives a window it manages a frame of its own, and openbox
// copies the client's input shape onto that frame only when it hears of a
// change: a shape set before it manages the window (the editor is promoted
// from an override-redirect overlay, and under load the first report lands
// before openbox has taken the window) leaves the frame taking every click.
// The window is mapped once managed, so the shape set again then is heard.
void X11EditorWindows::reshape_on_map(const std::string& label) {
  // One handler per label, since apply comes here for each accepted report. A missing window is
  // not marked, so a later report tries again.
  if (reshaped_on_map_.contains(label)) return;
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return;
  struct Watch {
    std::weak_ptr<X11EditorWindows> owner;
    std::string label;
  };
  // The callback captures nothing, so it converts to a C function pointer; its state travels in a
  // heap Watch that GLib deletes through the destroy notify when the handler goes. The weak owner
  // covers a widget that outlives this object.
  g_signal_connect_data(
      window->widget(), "map-event",
      G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        auto* watch = static_cast<Watch*>(data);
        if (auto self = watch->owner.lock())
          if (auto sent = self->reshape(watch->label)) self->check_later(std::move(*sent));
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
    // The hole is in desktop coordinates, so the window's origin comes off before scaling. With
    // scale 2, origin x 100, hole x 110.25 and width 20.5, left is floor(20.5) = 20 and right is
    // ceil(61.5) = 62, so 42 pixels wide.
    gdk_window_get_origin(gdk, &origin_x, &origin_y);
    const double scale = gdk_window_get_scale_factor(gdk);
    const double left = std::floor((hole->x - origin_x) * scale);
    const double top = std::floor((hole->y - origin_y) * scale);
    const double right = std::ceil((hole->x + hole->width - origin_x) * scale);
    const double bottom = std::ceil((hole->y + hole->height - origin_y) * scale);
    // A NaN edge fails these tests, and so does a right or bottom not beyond its opposite; the
    // call below then goes ahead without a hole.
    if (std::isfinite(left) && std::isfinite(top) && right > left && bottom > top)
      hole_pixels = editor_pointer::PixelRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                                              static_cast<std::uint32_t>(right - left),
                                              static_cast<std::uint32_t>(bottom - top)};
  }
  shapes_.pass_through(label, on, hole_pixels);
  auto sent = reshape(label);
  if (!sent) return false;
  const int scale = gdk_window_get_scale_factor(gdk);
  const auto width = static_cast<std::uint32_t>(std::max(gdk_window_get_width(gdk) * scale, 0));
  const auto height = static_cast<std::uint32_t>(std::max(gdk_window_get_height(gdk) * scale, 0));
  auto bounding = send_bounding_shape(sent->connection.get(), static_cast<std::uint32_t>(gdk_x11_window_get_xid(gdk)),
                                      shapes_.bounding(label, width, height));
  if (!bounding) return false;
  // Both requests travel in one Sent and are checked together. The true below means they were
  // sent, not that the server took them.
  sent->requests.push_back(*bounding);
  check_later(std::move(*sent));
  return true;
}

X11EditorWindows::Applied X11EditorWindows::apply(const std::string& label, std::vector<platform::types::Rect> regions,
                                                  std::uint64_t revision) {
  shell::main_thread::assert_current();
  if (x11_window(label) == nullptr) {
    shapes_.forget_report(label);
    return std::unexpected(CapturePanelError::Unavailable);
  }
  // An older or repeated report changes nothing and is no failure.
  if (!shapes_.accept(label, std::move(regions), revision)) return std::optional<Sent>{};
  reshape_on_map(label);
  auto sent = reshape(label);
  if (!sent) {
    core::log::line("editor-input-shape-failed", {{"label", label}});
    return std::unexpected(sent.error());
  }
  return std::optional<Sent>(std::move(*sent));
}

// Null covers an unknown label, a widget with no GDK window yet, and a window of another GDK
// backend, which has no X id to send to.
GdkWindow* X11EditorWindows::x11_window(const std::string& label) {
  shell::WebWindow* window = app_.window(label);
  GdkWindow* gdk = window != nullptr ? gtk_widget_get_window(window->widget()) : nullptr;
  return gdk != nullptr && GDK_IS_X11_WINDOW(gdk) ? gdk : nullptr;
}

// Sends what shapes_ holds now instead of taking a report, so pass_through and the map handler can
// use it too. Each failure here also forgets the label's report.
std::expected<X11EditorWindows::Sent, CapturePanelError> X11EditorWindows::reshape(const std::string& label) {
  GdkWindow* gdk = x11_window(label);
  if (gdk == nullptr) {
    shapes_.forget_report(label);
    return std::unexpected(CapturePanelError::Unavailable);
  }
  // GDK sizes are logical while the shapes are in device pixels: 800 wide at scale 2 gives 1600. A
  // negative product is raised to 0 before the unsigned cast.
  const int scale = gdk_window_get_scale_factor(gdk);
  const auto width = static_cast<std::uint32_t>(std::max(gdk_window_get_width(gdk) * scale, 0));
  const auto height = static_cast<std::uint32_t>(std::max(gdk_window_get_height(gdk) * scale, 0));
  Connection shaping = connection(gdk);
  if (!shaping) {
    shapes_.forget_report(label);
    return std::unexpected(CapturePanelError::Unavailable);
  }
  auto request = send_input_shape(shaping.get(), static_cast<std::uint32_t>(gdk_x11_window_get_xid(gdk)),
                                  shapes_.shape(label, width, height));
  if (!request) {
    shapes_.forget_report(label);
    return std::unexpected(request.error());
  }
  return Sent{label, std::move(shaping), {*request}};
}

X11EditorWindows::Connection X11EditorWindows::connection(GdkWindow* gdk) {
  if (!connection_ && opening_.valid()) {
    // Opened since start-up; a wait here only when the first report comes
    // within a round trip of it.
    connection_ = opening_.get();
    opening_ = {};
  }
  // True when the start-up open failed or the connection broke later. The new one is opened on the
  // calling thread and may again be null, which reshape reports as unavailable. A Sent holding the
  // old connection keeps it open until its check ends.
  if (!connection_ || xcb_connection_has_error(connection_.get()))
    connection_ = open_shaping(gdk_display_get_name(gdk_window_get_display(gdk)));
  return connection_;
}

}  // namespace velmora::capture::linux
