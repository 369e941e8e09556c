// The recording windows' X11 forms under Xvfb with openbox, read back from the
// X server: the bar's state atoms, sharing mark and corner, and its map state
// when hidden and when a cancel asks for it again; the border's override
// redirect, empty input shape and ring-only bounding shape; realizes that read
// no work area (and, for the border, not its own decoration hints); the
// editor form. The bar's state atoms are written by the window manager, so the
// test needs one.

// gtest before the X11 headers, whose macros (None) break its names.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../shell_gui_support.h"
#include "recording/windows/linux/x11_recording_window_shell.h"
#include "recording/windows/recording_windows.h"

// The properties this process reads from the X server while a list is set:
// each read is a round trip, which waits on a busy server.
namespace {
std::vector<Atom>* g_property_reads = nullptr;
}  // namespace

extern "C" int XGetWindowProperty(Display* display, Window window, Atom property, long offset, long length,
                                  Bool remove, Atom type, Atom* actual_type, int* actual_format,
                                  unsigned long* items, unsigned long* bytes_after, unsigned char** data) {
  using Real = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                       unsigned char**);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XGetWindowProperty"));
  if (g_property_reads != nullptr) g_property_reads->push_back(property);
  return real(display, window, property, offset, length, remove, type, actual_type, actual_format, items,
              bytes_after, data);
}

namespace velmora::recording::windows {
namespace {

using shell::testing::ShellHarness;

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

class XServer {
 public:
  XServer() : connection_(xcb_connect(nullptr, nullptr)) {}
  ~XServer() { xcb_disconnect(connection_); }

  xcb_atom_t atom(const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  std::vector<std::uint32_t> cardinals(xcb_window_t window, const char* property, xcb_atom_t type) {
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, atom(property), type, 0, 64),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32) return {};
    auto* values = static_cast<std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
  }
  bool override_redirect(xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr),
        &std::free);
    return reply && reply->override_redirect;
  }
  bool viewable(xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr),
        &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
  }
  // x, y (relative to the root), width, height.
  std::vector<int> geometry(xcb_window_t window) {
    Reply<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr), &std::free);
    if (!reply) return {};
    Reply<xcb_translate_coordinates_reply_t> root(
        xcb_translate_coordinates_reply(connection_,
                                        xcb_translate_coordinates(connection_, window, reply->root, 0, 0), nullptr),
        &std::free);
    if (!root) return {};
    return {root->dst_x, root->dst_y, reply->width, reply->height};
  }
  xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root; }
  // From now on, follows a window's bounding shape in the order the server
  // changes it and maps the window, so what it was at the first map is known
  // however late the test looks.
  void watch_map_and_shape(xcb_window_t window) {
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    xcb_shape_select_input(connection_, window, 1);
    Reply<xcb_shape_query_extents_reply_t> extents(
        xcb_shape_query_extents_reply(connection_, xcb_shape_query_extents(connection_, window), nullptr), &std::free);
    watched_ = window;
    shaped_ = extents && extents->bounding_shaped;
    shaped_at_map_.reset();
  }
  // Whether the watched window had a bounding shape as it was first mapped;
  // nothing before that map.
  std::optional<bool> shaped_at_first_map() {
    const std::uint8_t shape_notify = xcb_get_extension_data(connection_, &xcb_shape_id)->first_event + XCB_SHAPE_NOTIFY;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      const std::uint8_t type = event->response_type & 0x7f;
      if (type == shape_notify) {
        auto* shape = reinterpret_cast<xcb_shape_notify_event_t*>(event);
        if (shape->affected_window == watched_ && shape->shape_kind == XCB_SHAPE_SK_BOUNDING) shaped_ = shape->shaped;
      } else if (type == XCB_MAP_NOTIFY && reinterpret_cast<xcb_map_notify_event_t*>(event)->window == watched_) {
        if (!shaped_at_map_) shaped_at_map_ = shaped_;
      }
      std::free(event);
    }
    return shaped_at_map_;
  }
  int shape_rectangles(xcb_window_t window, xcb_shape_kind_t kind) {
    Reply<xcb_shape_get_rectangles_reply_t> reply(
        xcb_shape_get_rectangles_reply(connection_, xcb_shape_get_rectangles(connection_, window, kind), nullptr),
        &std::free);
    return reply ? static_cast<int>(reply->rectangles_len) : -1;
  }

 private:
  xcb_connection_t* connection_;
  xcb_window_t watched_ = XCB_WINDOW_NONE;
  bool shaped_ = false;
  std::optional<bool> shaped_at_map_;
};

// The root keeps the check window's id after a window manager has gone (the
// next repetition of the test shares the display), so the check window must
// still name itself. The bar is placed in the work area, so that must be
// published too: 1280 x 800 under openbox, which reserves no part of the screen.
bool window_manager_running(XServer& x) {
  const auto check = x.cardinals(x.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
  if (check.empty() || x.cardinals(check.front(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW) != check) return false;
  const auto work_area = x.cardinals(x.root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL);
  return work_area.size() >= 4 && std::vector<std::uint32_t>(work_area.begin(), work_area.begin() + 4) ==
                                      std::vector<std::uint32_t>{0, 0, 1280, 800};
}

xcb_window_t xid_of(shell::Application& app, const std::string& label) {
  shell::WebWindow* window = app.window(label);
  if (window == nullptr) return XCB_WINDOW_NONE;
  GdkWindow* gdk = gtk_widget_get_window(window->widget());
  return gdk ? static_cast<xcb_window_t>(gdk_x11_window_get_xid(gdk)) : xcb_window_t{XCB_WINDOW_NONE};
}

bool mapped(shell::Application& app, const std::string& label) {
  shell::WebWindow* window = app.window(label);
  return window != nullptr && gtk_widget_get_mapped(window->widget());
}

TEST(RecordingWindowsGui, BarBorderAndEditorHaveTheirX11Forms) {
  ASSERT_TRUE(shell::testing::shared_display().ok());
  if (::access("/usr/bin/openbox", X_OK) != 0) GTEST_SKIP() << "openbox is not available";
  ShellHarness harness(std::map<std::string, std::string>{{"/index.html", "<!doctype html><html><body></body></html>"}});
  shell::dock::Dock dock([](std::function<void()> task) { task(); return true; }, [](shell::dock::ActivationPolicy) {});
  types::RecordingSnapshot snapshot;
  snapshot.session_id = "3f2b8a4e-6c1d-4b7a-9e55-0d2c1a9b7e10";
  snapshot.phase = types::RecordingPhase::recording;
  RecordingWindowsHost host;
  host.shell = linux_platform::make_x11_recording_window_shell(harness.app());
  host.dock = &dock;
  host.status = [&snapshot]() -> SnapshotRead { return snapshot; };
  host.recording_title = [] { return std::string("Velmora Recording"); };
  host.editor_title = [] { return std::string("Velmora Editor"); };
  host.present = [&harness](const std::string& label) {
    harness.app().window(label)->show();
    return true;
  };
  auto windows = std::make_shared<RecordingWindows>(host);
  XServer x;
  // The loop wakes now and then, so the waits below see the window manager's changes.
  guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  shell::testing::Openbox openbox;
  harness.run_until([&] { return openbox.started() && window_manager_running(x); }, "openbox");
  const xcb_atom_t cardinal = XCB_ATOM_CARDINAL;

  // The steps of a recording's start. The bar has its size: realizing it asks
  // the server for no work area (placing it, later, reads the one it keeps to).
  auto make_bar = [&] {
    const auto built = windows->build_recording_control();
    if (!built) return false;
    std::vector<Atom> reads;
    g_property_reads = &reads;
    const bool realized = windows->realize_recording_control(*built).has_value();
    g_property_reads = nullptr;
    for (const char* unread : {"_NET_WORKAREA", "_NET_CURRENT_DESKTOP"})
      EXPECT_EQ(std::ranges::count(reads, gdk_x11_get_xatom_by_name(unread)), 0) << "the bar's realize read " << unread;
    return realized && windows->show_recording_control().has_value();
  };
  ASSERT_TRUE(make_bar());
  harness.run_until([&] { return mapped(harness.app(), kControlLabel); }, "the bar is mapped");
  const xcb_window_t bar = xid_of(harness.app(), kControlLabel);
  EXPECT_FALSE(x.override_redirect(bar));
  EXPECT_EQ(x.cardinals(bar, "_VELMORA_CAPTURE_SHARING", cardinal), std::vector<std::uint32_t>{0});
  const std::vector<const char*> wanted_states = {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                                                   "_NET_WM_STATE_SKIP_PAGER"};
  auto has_state = [&](const char* wanted) {
    const auto states = x.cardinals(bar, "_NET_WM_STATE", XCB_ATOM_ATOM);
    return std::find(states.begin(), states.end(), x.atom(wanted)) != states.end();
  };
  // openbox shows a sticky window as one on every desktop rather than with the sticky state.
  auto sticky = [&] {
    return has_state("_NET_WM_STATE_STICKY") ||
           x.cardinals(bar, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL) == std::vector<std::uint32_t>{0xFFFFFFFFu};
  };
  auto bar_states = [&] { return std::ranges::all_of(wanted_states, has_state) && sticky(); };
  // Reached, and kept a while longer: a window manager that manages the window
  // after a change was asked for may undo it, and a state asked for again once
  // the window is mapped must not be the one it had before.
  auto reached_and_kept = [&](const std::function<bool()>& holds, const std::string& what) {
    harness.run_until(holds, what);
    const gint64 settled = g_get_monotonic_time() + 300'000;
    harness.run_until([&] { return g_get_monotonic_time() >= settled; }, "a moment passes");
    EXPECT_TRUE(holds()) << what << ", kept";
  };
  reached_and_kept(bar_states, "the bar's window states");
  const std::vector<int> bar_place{796, 680, 460, 96};
  auto placed_and_kept = [&](const std::string& what) {
    reached_and_kept([&] { return x.geometry(bar) == bar_place; }, what);
  };
  placed_and_kept("the bar is placed");
  // Without a compositing manager the bar is cut to its rounded panel: one
  // rectangle per step of the corners, not the whole window.
  EXPECT_GT(x.shape_rectangles(bar, XCB_SHAPE_SK_BOUNDING), 4);

  // Hidden from the tray, then a cancel asked for there: the bar is mapped
  // again to ask, and the bar takes the request once.
  ASSERT_TRUE(windows->set_recording_control_visibility(false));
  harness.run_until([&] { return !x.viewable(bar); }, "the bar is unmapped");
  EXPECT_FALSE(windows->recording_control_is_visible());
  ASSERT_TRUE(windows->request_recording_cancel_confirmation());
  harness.run_until([&] { return x.viewable(bar); }, "the bar is mapped again");
  EXPECT_TRUE(windows->recording_control_is_visible());
  EXPECT_EQ(windows->take_recording_cancel_request(), std::optional<std::string>(snapshot.session_id));
  EXPECT_EQ(windows->take_recording_cancel_request(), std::nullopt);

  // Smaller than a web view's natural 200 x 200, which must not widen it.
  ASSERT_TRUE(windows->open_recording_border({100, 100, 150, 120}));
  // Built without its native surface, which the next step makes.
  EXPECT_FALSE(gtk_widget_get_realized(harness.app().window(kBorderLabel)->widget()));
  // Realizing the border asks the server for neither the work area (it has
  // its size) nor its own decoration hints (no window manager frames it).
  std::vector<Atom> reads;
  g_property_reads = &reads;
  const auto realized = windows->realize_recording_border();
  g_property_reads = nullptr;
  ASSERT_TRUE(realized.has_value());
  for (const char* unread : {"_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "_MOTIF_WM_HINTS"})
    EXPECT_EQ(std::ranges::count(reads, gdk_x11_get_xatom_by_name(unread)), 0) << "the border's realize read " << unread;
  const xcb_window_t border = xid_of(harness.app(), kBorderLabel);
  // Only so the window exists on the server for this connection to watch.
  gdk_display_sync(gdk_display_get_default());
  x.watch_map_and_shape(border);
  ASSERT_TRUE(windows->show_recording_border());
  harness.run_until([&] { return mapped(harness.app(), kBorderLabel); }, "the border is mapped");
  // Never seen whole over the recorded area, not even for a moment.
  harness.run_until([&] { return x.shaped_at_first_map().has_value(); }, "the server maps the border");
  EXPECT_EQ(x.shaped_at_first_map(), std::optional<bool>(true));
  EXPECT_TRUE(x.override_redirect(border));
  EXPECT_EQ(x.geometry(border), (std::vector<int>{100, 100, 150, 120}));
  EXPECT_EQ(x.shape_rectangles(border, XCB_SHAPE_SK_INPUT), 0);
  EXPECT_EQ(x.shape_rectangles(border, XCB_SHAPE_SK_BOUNDING), 4);
  windows->close_recording_border();
  harness.run_until([&] { return harness.app().window(kBorderLabel) == nullptr; }, "the border is gone");

  snapshot.phase = types::RecordingPhase::completed;
  ASSERT_TRUE(windows->present_completed_recording());
  EXPECT_EQ(x.cardinals(bar, "_VELMORA_CAPTURE_SHARING", cardinal), std::vector<std::uint32_t>{1});
  EXPECT_EQ(harness.app().window(kControlLabel)->title(), "Velmora Editor");
  GtkWindow* gtk = GTK_WINDOW(harness.app().window(kControlLabel)->widget());
  EXPECT_TRUE(gtk_window_get_decorated(gtk));
  EXPECT_TRUE(gtk_window_get_resizable(gtk));
  EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(gtk));
  EXPECT_TRUE(dock.is_editor(kControlLabel));
  EXPECT_EQ(x.shape_rectangles(bar, XCB_SHAPE_SK_BOUNDING), 1);
  // The editor's size on this 1280 x 800 screen, framed by the window manager
  // and kept once the frame is on.
  auto size_of = [&](xcb_window_t window) {
    const auto geometry = x.geometry(window);
    return geometry.size() == 4 ? std::vector<int>{geometry[2], geometry[3]} : std::vector<int>{};
  };
  harness.run_until([&] { return size_of(bar) == std::vector<int>{720, 480}; }, "the editor takes its size");
  // A while longer, for a late answer of the window manager that would shrink it.
  const gint64 settled = g_get_monotonic_time() + 300'000;
  harness.run_until([&] { return g_get_monotonic_time() >= settled; }, "a moment passes");
  EXPECT_EQ(size_of(bar), (std::vector<int>{720, 480}));
  harness.run_until([&] { return !has_state("_NET_WM_STATE_ABOVE") && !sticky() && !has_state("_NET_WM_STATE_SKIP_TASKBAR"); },
                    "the editor is an ordinary window");

  snapshot.phase = types::RecordingPhase::recording;
  x.watch_map_and_shape(bar);
  ASSERT_TRUE(make_bar());
  harness.run_until([&] { return x.shaped_at_first_map().has_value(); }, "the server maps the bar again");
  // Back from the unshaped editor, the bar is already cut to its panel as it maps.
  EXPECT_EQ(x.shaped_at_first_map(), std::optional<bool>(true));
  EXPECT_EQ(x.cardinals(bar, "_VELMORA_CAPTURE_SHARING", cardinal), std::vector<std::uint32_t>{0});
  EXPECT_FALSE(gtk_window_get_decorated(gtk));
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(gtk));
  EXPECT_FALSE(dock.is_editor(kControlLabel));
  EXPECT_GT(x.shape_rectangles(bar, XCB_SHAPE_SK_BOUNDING), 4);
  reached_and_kept(bar_states, "the bar's window states again");
  // Back from the larger editor to exactly the bar's size and place.
  placed_and_kept("the bar is placed again");
  g_source_remove(tick);
}

}  // namespace
}  // namespace velmora::recording::windows
