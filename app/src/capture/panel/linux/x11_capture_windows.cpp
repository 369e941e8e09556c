#include "capture/panel/linux/x11_capture_windows.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>

#include "capture/linux/xcb_pointer.h"
#include "capture/panel/linux/main_thread_calls.h"
#include "capture/panel/linux/xi_keyboard_grab.h"
#include "capture/panel/overlay_geometry.h"
#include "core/async.h"
#include "core/display_identity.h"
#include "core/points_scale.h"
#include "core/log.h"
#include "core/run_on.h"
#include "platform/linux/x11_screen_geometry.h"
#include "platform/linux/xcb_handles.h"
#include "shell/application.h"
#include "shell/linux/web_engine_warmup.h"
#include "shell/linux/x11_frame_watch.h"
#include "shell/linux/web_view_transparency.h"
#include "shell/main_thread.h"
#include "shell/window_presentation/window_presentation.h"

namespace velmora::capture::panel::linux {
namespace {

using capture::overlay::CapturePanelError;
using capture::overlay::PanelResult;
using capture::overlay::PointsFrame;

constexpr auto kCoverReadBackLimit = std::chrono::seconds(1);
// A manager that has not unmapped a frame by then is not going to.
constexpr auto kFrameWait = std::chrono::seconds(1);

using Disconnect = platform::linux::XcbDisconnect;
template <class T>
using Reply = platform::linux::XcbReply<T>;

// Facts of the X display read on a connection of our own: the points space,
// the main display's id, whether a compositing manager runs.
class XDisplayFacts {
 public:
  XDisplayFacts() {
    int screen = 0;
    connection_.reset(xcb_connect(nullptr, &screen));
    if (!connection_ || xcb_connection_has_error(connection_.get())) {
      connection_.reset();
      return;
    }
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
    for (int i = 0; i < screen && roots.rem > 0; ++i) xcb_screen_next(&roots);
    if (roots.rem == 0) {
      connection_.reset();
      return;
    }
    root_ = roots.data->root;
    screen_number_ = screen;
  }

  struct Primary {
    std::string id;
    PointsSpace space;
  };

  // The RandR primary (else the first monitor).
  std::optional<Primary> primary(double scale) {
    std::lock_guard lock(mutex_);
    if (!connection_) return std::nullopt;
    xcb_connection_t* c = connection_.get();
    Reply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root_, 1), nullptr));
    if (!monitors) return std::nullopt;
    std::optional<Primary> found;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
      const xcb_randr_monitor_info_t* m = it.data;
      if (found && !m->primary) continue;
      std::string output;
      if (xcb_randr_monitor_info_outputs_length(m) > 0) {
        auto out = xcb_randr_monitor_info_outputs(m)[0];
        Reply<xcb_randr_get_output_info_reply_t> info(
            xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, out, XCB_CURRENT_TIME), nullptr));
        if (info)
          output.assign(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                        xcb_randr_get_output_info_name_length(info.get()));
      }
      std::string name;
      if (output.empty()) {
        Reply<xcb_get_atom_name_reply_t> atom(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, m->name), nullptr));
        if (atom) name.assign(xcb_get_atom_name_name(atom.get()), xcb_get_atom_name_name_length(atom.get()));
      }
      found = Primary{core::display_identifier(output, name), PointsSpace{m->x, m->y, m->height / scale, scale}};
      if (m->primary) break;
    }
    return found;
  }

  // The screen's pixels per point as the listing reads it (core/points_scale.h).
  // GTK's own gtk-xft-dpi is not it: under a window scale GTK reports the
  // unscaled DPI there.
  double scale() {
    std::lock_guard lock(mutex_);
    std::optional<double> dpi;
    if (connection_) {
      xcb_connection_t* c = connection_.get();
      Reply<xcb_get_property_reply_t> resources(xcb_get_property_reply(
          c, xcb_get_property(c, 0, root_, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 20), nullptr));
      if (resources && resources->format == 8)
        dpi = platform::linux::dpi_from_resources(
            std::string_view(static_cast<const char*>(xcb_get_property_value(resources.get())),
                             static_cast<std::size_t>(xcb_get_property_value_length(resources.get()))));
    }
    return core::x11_points_scale(dpi);
  }

  bool compositing() {
    std::lock_guard lock(mutex_);
    if (!connection_) return false;
    xcb_connection_t* c = connection_.get();
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen_number_);
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    if (!atom || atom->atom == XCB_NONE) return false;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
    return owner && owner->owner != XCB_NONE;
  }

  // The server's time now, for requests that must carry a real timestamp: a
  // zero-length append to a property of our own window makes the server send
  // one in a PropertyNotify.
  std::optional<std::uint32_t> server_time() {
    std::lock_guard lock(mutex_);
    if (!connection_) return std::nullopt;
    xcb_connection_t* c = connection_.get();
    if (stamp_window_ == XCB_NONE) {
      stamp_window_ = xcb_generate_id(c);
      const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_create_window(c, XCB_COPY_FROM_PARENT, stamp_window_, root_, -10, -10, 1, 1, 0,
                        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    }
    xcb_change_property(c, XCB_PROP_MODE_APPEND, stamp_window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    // Only this window's events come on this connection.
    while (true) {
      Reply<xcb_generic_event_t> event(xcb_wait_for_event(c));
      if (!event) return std::nullopt;
      if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
      auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
      if (notify->window == stamp_window_) return notify->time;
    }
  }

  // The window's position relative to the root and its size.
  std::optional<RootRect> geometry(xcb_window_t window) {
    std::lock_guard lock(mutex_);
    if (!connection_) return std::nullopt;
    xcb_connection_t* c = connection_.get();
    Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geo) return std::nullopt;
    Reply<xcb_translate_coordinates_reply_t> moved(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root_, 0, 0), nullptr));
    if (!moved) return std::nullopt;
    return RootRect{moved->dst_x, moved->dst_y, geo->width, geo->height};
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<xcb_connection_t, Disconnect> connection_;  // guarded by mutex_
  xcb_window_t root_ = XCB_NONE;
  int screen_number_ = 0;
  xcb_window_t stamp_window_ = XCB_NONE;  // guarded by mutex_
};

// GDK's window scale, one for the whole X screen, before any window of ours
// exists to ask.
int screen_window_scale() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_monitor(display, 0) : nullptr;
  return monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
}

void move_resize(GtkWidget* widget, GdkWindow* gdk, const RootRect& root) {
  const GdkUnitsRect units = gdk_units_for(root, gdk_window_get_scale_factor(gdk));
  gtk_window_resize(GTK_WINDOW(widget), units.width, units.height);
  gdk_window_move_resize(gdk, units.x, units.y, units.width, units.height);
}

class X11CaptureWindows final : public ShellCaptureWindows {
 public:
  explicit X11CaptureWindows(ShellParts parts) : ShellCaptureWindows(std::move(parts)) {
    if (xcb_connection_t* grabs = ask_for_keyboard_grabs(gdk_display_get_default()))
      parts_.app.pools().spawn_blocking([grabs] { await_keyboard_grabs(grabs); });
  }

  asio::awaitable<PanelResult<>> create(std::string label, std::string route, PointsFrame frame) override {
    // The process's first view would load WebKit and the graphics driver
    // inside the main-loop dispatch below; loaded here, it only binds to them.
    auto warm = [] {
      shell::warm_web_engine();
      return true;
    };
    (void)co_await core::async::run_on(asio::any_io_executor(parts_.app.pools().blocking()), std::move(warm));
    const bool transparent = compositing();
    auto space = points_space();
    std::optional<RootRect> rect;
    if (space) rect = root_rect_for(frame, *space);
    // The window, then its realize and first placement, each in a main-loop
    // turn of its own (the page's load takes one between them): on a busy X
    // server each costs round trips, and together they held the loop too long.
    auto build = [this, label, route, rect, transparent]() -> PanelResult<> {
      const GdkUnitsRect units = rect ? gdk_units_for(*rect, screen_window_scale()) : GdkUnitsRect{0, 0, 1, 1};
      auto options = overlay_options(label, route, units.width, units.height, transparent);
      auto created = parts_.app.create_window(options);
      if (!created) return std::unexpected(CapturePanelError::Unavailable);
      GtkWidget* widget = (*created)->widget();
      watch_option_menus(label, (*created)->web_view());
      gtk_window_set_type_hint(GTK_WINDOW(widget), GDK_WINDOW_TYPE_HINT_UTILITY);
      gtk_window_set_accept_focus(GTK_WINDOW(widget), FALSE);
      return {};
    };
    auto fallback = PanelResult<>{std::unexpected(CapturePanelError::Unavailable)};
    PanelResult<> built = co_await on_main(weak_from_this(), std::move(build), fallback);
    if (!built) co_return built;
    auto place = [this, label, rect]() -> PanelResult<> {
      shell::WebWindow* window = parts_.app.window(label);
      if (window == nullptr) return std::unexpected(CapturePanelError::Unavailable);
      GtkWidget* widget = window->widget();
      gtk_widget_realize(widget);
      GdkWindow* gdk = gtk_widget_get_window(widget);
      if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return std::unexpected(CapturePanelError::Unsupported);
      // Set before the first map: the window manager never sees the window.
      gdk_window_set_override_redirect(gdk, TRUE);
      if (rect) {
        const GdkUnitsRect units = gdk_units_for(*rect, gdk_window_get_scale_factor(gdk));
        gdk_window_move_resize(gdk, units.x, units.y, units.width, units.height);
      }
      return {};
    };
    co_return co_await on_main(weak_from_this(), std::move(place), std::move(fallback));
  }

  asio::awaitable<PanelResult<>> cover(std::string label, PointsFrame frame) override {
    auto space = points_space();
    if (!space) co_return std::unexpected(CapturePanelError::Failed);
    auto rect = root_rect_for(frame, *space);
    if (!rect) co_return std::unexpected(CapturePanelError::Failed);
    auto work = [this, label, rect = *rect]() -> std::optional<xcb_window_t> {
      GdkWindow* gdk = gdk_of(label);
      if (!gdk) return std::nullopt;
      move_resize(parts_.app.window(label)->widget(), gdk, rect);
      // Sent, not waited for: a round trip here held the main loop for as long
      // as a busy X server took to answer.
      gdk_display_flush(gdk_window_get_display(gdk));
      return static_cast<xcb_window_t>(gdk_x11_window_get_xid(gdk));
    };
    auto fallback = std::optional<xcb_window_t>{};
    auto xid = co_await on_main(weak_from_this(), std::move(work), std::move(fallback));
    if (!xid) co_return std::unexpected(CapturePanelError::Unavailable);
    // The server may answer our own connection before it has read GDK's
    // requests: the geometry is read again until it covers the display or the
    // limit passes (an override-redirect window is placed as asked, so a miss
    // that lasts is a real one).
    const auto deadline = core::async::deadline_after(kCoverReadBackLimit);
    for (auto pause = std::chrono::milliseconds(2);; pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
      auto read_back = facts_.geometry(*xid);
      if (read_back && covers(frame, *read_back, *space)) co_return PanelResult<>{};
      if (core::async::Clock::now() >= deadline) break;
      co_await core::async::sleep_until(std::min(core::async::deadline_after(pause), deadline));
    }
    core::log::line("overlay-cover-mismatch", {{"label", label}});
    co_return std::unexpected(CapturePanelError::Failed);
  }

  asio::awaitable<PanelResult<>> surface(std::string label, std::int32_t level, capture::overlay::SharingType sharing) override {
    auto work = [this, label, level, sharing]() -> PanelResult<> {
      GdkWindow* gdk = gdk_of(label);
      if (!gdk) return std::unexpected(CapturePanelError::Unsupported);
      records_[label].level = level;
      set_sharing(gdk, sharing);
      // X11 has no numbered levels: the overlay goes above every window.
      gdk_window_raise(gdk);
      return {};
    };
    auto fallback = PanelResult<>{std::unexpected(CapturePanelError::Unavailable)};
    co_return co_await on_main(weak_from_this(), std::move(work), std::move(fallback));
  }

  asio::awaitable<PanelResult<>> set_mode(std::string label, bool editor) override {
    auto work = [this, label, editor] { return apply_mode(label, editor); };
    auto fallback = PanelResult<>{std::unexpected(CapturePanelError::Unavailable)};
    co_return co_await on_main(weak_from_this(), std::move(work), std::move(fallback));
  }

  asio::awaitable<PanelResult<>> show_selection(std::string label) override {
    auto work = [this, label]() -> PanelResult<> {
      shell::WebWindow* window = parts_.app.window(label);
      GdkWindow* gdk = gdk_of(label);
      if (!window || !gdk) return std::unexpected(CapturePanelError::Unavailable);
      // Mapping an override-redirect window moves no focus.
      window->show();
      gdk_window_raise(gdk);
      return {};
    };
    auto fallback = PanelResult<>{std::unexpected(CapturePanelError::Unavailable)};
    co_return co_await on_main(weak_from_this(), std::move(work), std::move(fallback));
  }

  // A window the manager framed leaves the screen when the manager unmaps its
  // frame, after the client's own unmap: the answer waits for the frames.
  asio::awaitable<PanelResult<>> withdraw(std::vector<std::string> labels) override {
    auto shown = [this, labels] {
      std::vector<std::uint32_t> clients;
      for (const auto& label : labels)
        if (GdkWindow* gdk = gdk_of(label); gdk && gdk_window_is_viewable(gdk))
          clients.push_back(static_cast<std::uint32_t>(gdk_x11_window_get_xid(gdk)));
      return clients;
    };
    std::vector<std::uint32_t> clients = co_await on_main(weak_from_this(), std::move(shown), std::vector<std::uint32_t>{});
    auto frames_of = [clients] {
      std::vector<shell::linux_platform::FrameWatch> frames;
      for (std::uint32_t client : clients)
        if (auto frame = shell::linux_platform::FrameWatch::of(client)) frames.push_back(std::move(*frame));
      return frames;
    };
    auto frames = co_await core::async::run_on(asio::any_io_executor(parts_.app.pools().blocking()), std::move(frames_of));
    PanelResult<> hidden = co_await ShellCaptureWindows::withdraw(std::move(labels));
    if (!hidden || frames.empty()) co_return hidden;
    auto off_screen = [frames = std::move(frames)]() mutable {
      for (auto& frame : frames) (void)frame.wait_off_screen(kFrameWait);
      return true;
    };
    (void)co_await core::async::run_on(asio::any_io_executor(parts_.app.pools().blocking()), std::move(off_screen));
    co_return PanelResult<>{};
  }

  bool focus_selection(std::string label) override {
    post_alive([this, label] {
      if (auto sent = grab_keyboard(label)) check_grab_later(label, *sent);
    });
    return true;
  }

  asio::awaitable<PanelResult<>> focus_selection_and_wait(std::string label) override {
    auto work = [this, label] { return grab_keyboard(label); };
    auto fallback = PanelResult<KeyboardGrab>{std::unexpected(CapturePanelError::Unavailable)};
    auto sent = co_await on_main(weak_from_this(), std::move(work), std::move(fallback));
    if (!sent) co_return std::unexpected(sent.error());
    auto answer = grab_answer(label, *sent);
    co_return co_await core::async::run_on(asio::any_io_executor(parts_.app.pools().blocking()), std::move(answer));
  }

  asio::awaitable<PanelResult<>> promote_editor(std::string label) override {
    // Asked here, not on the main thread, where it is a round trip.
    const std::optional<std::uint32_t> stamp = facts_.server_time();
    auto work = [this, label, stamp]() -> PanelResult<> {
      if (!shell::main_thread::is_current()) return std::unexpected(CapturePanelError::Failed);
      release_grab();
      if (auto mode = apply_mode(label, true); !mode) return std::unexpected(CapturePanelError::Failed);
      shell::WebWindow* window = parts_.app.window(label);
      GdkWindow* gdk = gdk_of(label);
      if (!window || !gdk) return std::unexpected(CapturePanelError::Failed);
      const guint32 now = stamp ? *stamp : gdk_x11_get_server_time(gdk);
      // The Dock counterpart: an editor is a window of its own in the taskbar.
      gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window->widget()), FALSE);
      // Sends _NET_ACTIVE_WINDOW as the application (source 1) with the time.
      gdk_window_focus(gdk, now);
      gtk_window_present_with_time(GTK_WINDOW(window->widget()), now);
      gtk_widget_grab_focus(GTK_WIDGET(window->web_view()));
      if (!gtk_widget_is_focus(GTK_WIDGET(window->web_view()))) return std::unexpected(CapturePanelError::Failed);
      return {};
    };
    auto fallback = PanelResult<>{std::unexpected(CapturePanelError::Unavailable)};
    co_return co_await on_main(weak_from_this(), std::move(work), std::move(fallback));
  }

  bool destroy(std::string label) override {
    post_alive([this, label] {
      records_.erase(label);
      if (shell::WebWindow* window = parts_.app.window(label)) window->destroy();
      if (grabbed_ == label) release_grab();
    });
    return true;
  }

  // An overlay shows the live screen through itself only where a compositing
  // manager blends it and WebKit draws the page's clear background as clear.
  bool compositing() override {
    if (!facts_.compositing()) return false;
    if (auto known = shell::known_web_views_draw_transparency()) return *known;
    // Asked before the first overlay's view: the driver that WebKit's display
    // loads is loaded here, off the main thread, as before that view.
    shell::warm_web_engine();
    return on_main_sync(weak_from_this(), [] { return shell::web_views_draw_transparency(); }, false);
  }

  std::optional<capture::overlay::PointerPoint> pointer(const capture::overlay::Context& context) override {
    auto source = capture::linux::open_xcb_pointer();
    if (!source) return std::nullopt;
    auto p = source->query(context);
    if (!p) return std::nullopt;
    return capture::overlay::PointerPoint{p->x, p->y};
  }

  std::optional<std::string> main_display_id() override {
    // An empty id is still answered: it forms no label, but the worker is
    // pre-started all the same.
    auto primary = facts_.primary(1.0);
    if (!primary) return std::nullopt;
    return primary->id;
  }

 private:
  // What the window record keeps of an overlay in place of window-system state.
  struct Record {
    bool panel = false;
    std::int32_t level = 0;
  };

  std::optional<PointsSpace> points_space() {
    auto primary = facts_.primary(facts_.scale());
    if (!primary) return std::nullopt;
    return primary->space;
  }

  GdkWindow* gdk_of(const std::string& label) {
    shell::WebWindow* window = parts_.app.window(label);
    if (!window) return nullptr;
    GdkWindow* gdk = gtk_widget_get_window(window->widget());
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return nullptr;
    return gdk;
  }

  static void set_sharing(GdkWindow* gdk, capture::overlay::SharingType sharing) {
    // The helper leaves windows marked 0 out of what it captures.
    const gulong value = static_cast<gulong>(sharing);
    gdk_property_change(gdk, gdk_atom_intern_static_string("_VELMORA_CAPTURE_SHARING"),
                        gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(&value), 1);
  }

  PanelResult<> apply_mode(const std::string& label, bool editor) {
    shell::main_thread::assert_current();
    shell::WebWindow* window = parts_.app.window(label);
    if (!window) return std::unexpected(CapturePanelError::Unavailable);
    GdkWindow* gdk = gdk_of(label);
    if (!gdk) return std::unexpected(CapturePanelError::Unsupported);
    GtkWidget* widget = window->widget();
    const bool mapped = gtk_widget_get_mapped(widget);
    Record& record = records_[label];
    if (!editor) {
      record.panel = true;
      if (gdk_window_get_type_hint(gdk) != GDK_WINDOW_TYPE_HINT_UTILITY && !mapped)
        gtk_window_set_type_hint(GTK_WINDOW(widget), GDK_WINDOW_TYPE_HINT_UTILITY);
      if (mapped) window->hide();
      gdk_window_set_override_redirect(gdk, TRUE);
      if (mapped) window->show();
      return {};
    }
    record.panel = false;
    record.level = 0;
    // Override-redirect only changes while unmapped.
    if (mapped) window->hide();
    gdk_window_set_override_redirect(gdk, FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(widget), GDK_WINDOW_TYPE_HINT_NORMAL);
    gtk_window_set_accept_focus(GTK_WINDOW(widget), TRUE);
    set_sharing(gdk, capture::overlay::SharingType::read_only);
    window->show();
    return {};
  }

  // A drop-down of the page opens as a GTK menu that takes the seat for itself
  // and gives it back to nobody when it closes: the overlay that held the
  // keyboard takes it again, or Escape and Enter would reach the window behind.
  // The menu's GTK grab shadows the page while it is open; the page is
  // unshadowed once the menu has let go of the seat.
  struct GrabWatch {
    std::weak_ptr<ShellCaptureWindows> owner;
    std::string label;
  };

  void watch_option_menus(const std::string& label, WebKitWebView* view) {
    auto* watch = new GrabWatch{weak_from_this(), label};
    g_signal_connect_data(view, "grab-notify", G_CALLBACK(+[](GtkWidget*, gboolean was_grabbed, gpointer data) {
                            if (!was_grabbed) return;  // shadowed: the menu opens
                            auto* watch = static_cast<GrabWatch*>(data);
                            shell::main_thread::post([owner = watch->owner, label = watch->label] {
                              auto alive = std::static_pointer_cast<X11CaptureWindows>(owner.lock());
                              if (!alive || alive->grabbed_ != label) return;
                              if (auto sent = alive->grab_keyboard(label)) alive->check_grab_later(label, *sent);
                            });
                          }),
                          watch, [](gpointer data, GClosure*) { delete static_cast<GrabWatch*>(data); },
                          GConnectFlags{});
  }

  // Keys reach the overlay through a grab, so the user's application keeps its
  // focus and _NET_ACTIVE_WINDOW; the grab moves between overlays and ends when
  // they close. Sent here on the main thread; its answer is read off it.
  PanelResult<KeyboardGrab> grab_keyboard(const std::string& label) {
    shell::WebWindow* window = parts_.app.window(label);
    GdkWindow* gdk = gdk_of(label);
    if (!window || !gdk) return std::unexpected(CapturePanelError::Unavailable);
    auto sent = send_keyboard_grab(gdk);
    if (!sent) return std::unexpected(CapturePanelError::Unavailable);
    grabbed_ = label;
    gtk_widget_grab_focus(GTK_WIDGET(window->web_view()));
    return *sent;
  }

  // Any thread: the grab's answer; a refused grab is logged and forgotten on
  // the main thread, so it is not released or taken again for the label.
  static PanelResult<> grab_outcome(std::weak_ptr<ShellCaptureWindows> owner, const std::string& label,
                                    const KeyboardGrab& sent) {
    const int status = keyboard_grab_status(sent);
    if (status == 0) return {};
    core::log::line("overlay-keyboard-grab-failed", {{"label", label}, {"status", std::to_string(status)}});
    shell::main_thread::post([owner = std::move(owner), label] {
      auto alive = std::static_pointer_cast<X11CaptureWindows>(owner.lock());
      if (alive && alive->grabbed_ == label) alive->grabbed_.clear();
    });
    return std::unexpected(CapturePanelError::Failed);
  }

  // Made outside the coroutine that runs it: see on_main.
  std::function<PanelResult<>()> grab_answer(const std::string& label, KeyboardGrab sent) {
    return [owner = weak_from_this(), label, sent] { return grab_outcome(owner, label, sent); };
  }

  void check_grab_later(const std::string& label, KeyboardGrab sent) {
    parts_.app.pools().spawn_blocking(grab_answer(label, sent));
  }

  void release_grab() {
    if (grabbed_.empty()) return;
    grabbed_.clear();
    release_keyboard(gdk_display_get_default());
  }

  XDisplayFacts facts_;
  std::map<std::string, Record> records_;  // main thread only
  std::string grabbed_;                    // main thread only
};

}  // namespace

std::shared_ptr<capture::overlay::CaptureWindows> make_x11_capture_windows(ShellParts parts) {
  return std::make_shared<X11CaptureWindows>(std::move(parts));
}

}  // namespace velmora::capture::panel::linux
