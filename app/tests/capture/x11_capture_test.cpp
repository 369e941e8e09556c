// The X11 pieces of the capture overlays under a private Xvfb: the pointer in
// global points and the editors' input shapes, also once a window manager
// frames the editor.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "../shell_gui_support.h"
#include "capture/linux/x11_editor_windows.h"
#include "capture/linux/xcb_input_shape.h"
#include "capture/linux/xcb_pointer.h"
#include "capture/panel/linux/xi_keyboard_grab.h"
#include "capture_test_support.h"
#include "shell/main_loop_watchdog.h"
#include "shell/main_thread.h"

namespace velmora::capture::linux {
namespace {

using editor_pointer::PixelRect;

struct Connection {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  ~Connection() { xcb_disconnect(c); }

  xcb_window_t window(std::uint16_t width, std::uint16_t height) {
    xcb_window_t id = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, id);
    xcb_flush(c);
    return id;
  }

  std::vector<PixelRect> input_rectangles(xcb_window_t window) {
    std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&std::free)> reply(
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_INPUT), nullptr),
        &std::free);
    std::vector<PixelRect> out;
    if (!reply) return out;
    auto* rects = xcb_shape_get_rectangles_rectangles(reply.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
      out.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    return out;
  }

  xcb_window_t parent(xcb_window_t window) {
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> reply(
        xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
    return reply ? reply->parent : xcb_window_t{XCB_WINDOW_NONE};
  }

  bool viewable(xcb_window_t window) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
  }

  // The window's place inside its parent.
  std::pair<int, int> offset(xcb_window_t window) {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    return reply ? std::pair<int, int>{reply->x, reply->y} : std::pair<int, int>{};
  }
};

// Another client holding the X server alone: every other client's request
// waits until it lets go, which it does by itself after 3 s, so code that
// waits for the server ends the test late instead of hanging it.
class ServerHold {
 public:
  explicit ServerHold(Connection& x) : x_(x) {
    xcb_grab_server(x_.c);
    free(xcb_get_input_focus_reply(x_.c, xcb_get_input_focus(x_.c), nullptr));
    release_ = std::thread([this, finished = done_.get_future()] {
      if (finished.wait_for(std::chrono::seconds(3)) == std::future_status::ready) return;
      ran_out_ = true;
      xcb_ungrab_server(x_.c);
      xcb_flush(x_.c);
    });
  }
  ServerHold(const ServerHold&) = delete;
  ServerHold& operator=(const ServerHold&) = delete;
  ~ServerHold() { end(); }

  // Whether the server was let go by the 3 s limit rather than by end().
  bool ran_out() const { return ran_out_.load(); }

  void end() {
    if (!release_.joinable()) return;
    done_.set_value();
    release_.join();
    xcb_ungrab_server(x_.c);
    free(xcb_get_input_focus_reply(x_.c, xcb_get_input_focus(x_.c), nullptr));
  }

 private:
  Connection& x_;
  std::atomic<bool> ran_out_{false};
  std::promise<void> done_;
  std::thread release_;
};

// An undecorated window of the harness's page.
shell::WindowOptions plain_window(std::string label, int width, int height) {
  shell::WindowOptions options;
  options.label = std::move(label);
  options.width = width;
  options.height = height;
  options.decorations = false;
  return options;
}

TEST(X11Capture, InputShapeIsTheRegionsOrTheWholeWindow) {
  ASSERT_TRUE(shell::testing::shared_display().ok());
  Connection x;
  auto window = x.window(400, 300);
  auto shape = editor_pointer::input_shape({{0.4, 0.4, 0.2, 0.2}}, 400, 300);
  ASSERT_TRUE(set_input_shape(x.c, window, shape));
  EXPECT_EQ(x.input_rectangles(window), (std::vector<PixelRect>{{160, 120, 81, 61}}));
  ASSERT_TRUE(set_input_shape(x.c, window, std::nullopt));
  EXPECT_EQ(x.input_rectangles(window), (std::vector<PixelRect>{{0, 0, 400, 300}}));
  EXPECT_EQ(set_input_shape(x.c, 0x7fffff, shape), std::unexpected(editor_pointer::CapturePanelError::Failed));
}

TEST(X11Capture, PointerInGlobalPoints) {
  ASSERT_TRUE(shell::testing::shared_display().ok());
  Connection x;
  xcb_warp_pointer(x.c, XCB_NONE, x.screen->root, 0, 0, 0, 0, 500, 300);
  xcb_flush(x.c);
  free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
  auto pointer = open_xcb_pointer();
  ASSERT_TRUE(pointer);
  platform::types::CaptureContextPayload context;
  struct Case {
    double scale;
    display_tracker::Point expected;
  };
  for (const Case c : {Case{1, {500, 300}}, Case{2, {250, 150}}}) {
    SCOPED_TRACE(c.scale);
    context.displays = {testing::display("M", {0, 0, 1280 / c.scale, 800 / c.scale}, c.scale)};
    context.displays[0].is_primary = true;
    EXPECT_EQ(pointer->query(context), c.expected);
  }
  context.displays.clear();
  EXPECT_FALSE(pointer->query(context));
}

// The editor is promoted from an override-redirect overlay to a managed window,
// and its page may report before the window manager has taken it. openbox
// gives the window a frame of its own, which must let through what the window
// lets through, or every click beside the editor stops at the frame.
TEST(X11Capture, AShapeSetBeforeTheWindowManagerTakesTheEditorReachesItsFrame) {
  ASSERT_TRUE(shell::testing::shared_display().ok());
  if (::access("/usr/bin/openbox", X_OK) != 0) GTEST_SKIP() << "openbox is not available";
  shell::testing::ShellHarness harness(
      std::map<std::string, std::string>{{"/index.html", "<!doctype html><html><body></body></html>"}});
  Connection x;
  guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  shell::testing::Openbox openbox;
  auto managing = [&] {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(x.c, xcb_intern_atom(x.c, 0, 24, "_NET_SUPPORTING_WM_CHECK"), nullptr), &std::free);
    if (!atom) return false;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> check(
        xcb_get_property_reply(x.c, xcb_get_property(x.c, 0, x.screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &std::free);
    return check && xcb_get_property_value_length(check.get()) == 4;
  };
  harness.run_until([&] { return openbox.started() && managing(); }, "openbox");

  auto created = harness.app().create_window(plain_window("editor", 400, 300));
  ASSERT_TRUE(created);
  gtk_widget_realize((*created)->widget());
  const auto client = static_cast<xcb_window_t>(gdk_x11_window_get_xid(gtk_widget_get_window((*created)->widget())));
  auto windows = std::make_shared<X11EditorWindows>(harness.app(), [](const std::string&) { return true; });

  asio::io_context io;
  auto applied = asio::co_spawn(io, windows->update("editor", {{0.4, 0.4, 0.2, 0.2}}, 1), asio::use_future);
  std::thread runner([&io] { io.run(); });
  harness.run_until([&] { return applied.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                    "the report is applied");
  runner.join();
  ASSERT_TRUE(applied.get());
  const std::vector<PixelRect> shape{{160, 120, 81, 61}};
  ASSERT_EQ(x.input_rectangles(client), shape);

  (*created)->show();
  harness.run_until([&] { return x.parent(client) != x.screen->root && x.viewable(client); },
                    "openbox frames the editor");
  const xcb_window_t frame = x.parent(client);
  const auto [left, top] = x.offset(client);
  const std::vector<PixelRect> framed{{160 + left, 120 + top, 81, 61}};
  harness.run_until([&] { return x.input_rectangles(frame) == framed; }, "the frame takes the editor's shape");
  EXPECT_EQ(x.input_rectangles(frame), framed);
  g_source_remove(tick);
}

// An editor's page reports its shape while the X server is busy with other
// clients (here it serves one client alone, under a grab): the main loop goes
// on answering, and the report's outcome waits for the server instead.
TEST(X11Capture, AShapeReportNeverHoldsTheMainLoopForTheServer) {
  ASSERT_TRUE(shell::testing::shared_display().ok());
  shell::testing::ShellHarness harness(
      std::map<std::string, std::string>{{"/index.html", "<!doctype html><html><body></body></html>"}});
  Connection x;
  auto created = harness.app().create_window(plain_window("editor", 400, 300));
  ASSERT_TRUE(created);
  gtk_widget_realize((*created)->widget());
  const auto client = static_cast<xcb_window_t>(gdk_x11_window_get_xid(gtk_widget_get_window((*created)->widget())));
  auto windows = std::make_shared<X11EditorWindows>(harness.app(), [](const std::string&) { return true; });

  asio::io_context io;
  auto work = asio::make_work_guard(io);
  std::thread runner([&io] { io.run(); });
  auto report = [&](double x0, std::uint64_t revision) {
    return asio::co_spawn(io, windows->update("editor", {{x0, 0.4, 0.2, 0.2}}, revision), asio::use_future);
  };
  auto first = report(0.4, 1);
  harness.run_until([&] { return first.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                    "the first report is applied");
  ASSERT_TRUE(first.get());

  std::vector<shell::main_loop_watchdog::Stall> stalls;
  shell::main_loop_watchdog::install(std::chrono::milliseconds(300),
                                     [&](const shell::main_loop_watchdog::Stall& stall) { stalls.push_back(stall); });
  // A main loop that waits for the server could only go on once it is let go.
  ServerHold hold(x);
  auto second = report(0.1, 2);
  // Posted from the runner after the report's own main-thread step.
  bool after_report = false;
  asio::post(io, [&after_report] { shell::main_thread::post([&after_report] { after_report = true; }); });
  harness.run_until([&] { return after_report; }, "the main loop runs past the report");
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "the outcome came before the server could answer";
  EXPECT_TRUE(stalls.empty()) << "a dispatch of " << stalls.front().busy.count() << " ms: " << stalls.front().what;
  hold.end();
  shell::main_loop_watchdog::uninstall();

  harness.run_until([&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                    "the second report is applied");
  EXPECT_TRUE(second.get());
  EXPECT_EQ(x.input_rectangles(client), (std::vector<PixelRect>{{40, 120, 81, 61}}));
  work.reset();
  runner.join();
}

// The overlays' keyboard grab is sent while the X server serves another client
// alone: the call returns at once, the grab is the app's once the server gets
// to it, and letting go hands the keyboard back.
TEST(X11Capture, TheKeyboardGrabIsSentWithoutWaitingForTheServer) {
  ASSERT_TRUE(shell::testing::shared_display().ok());
  shell::testing::ShellHarness harness(
      std::map<std::string, std::string>{{"/index.html", "<!doctype html><html><body></body></html>"}});
  Connection x;
  auto created = harness.app().create_window(plain_window("overlay", 200, 100));
  ASSERT_TRUE(created);
  (*created)->show();
  GdkWindow* gdk = gtk_widget_get_window((*created)->widget());
  ASSERT_NE(gdk, nullptr);
  const auto client = static_cast<xcb_window_t>(gdk_x11_window_get_xid(gdk));
  harness.run_until([&] { return x.viewable(client); }, "the overlay is mapped");
  panel::linux::await_keyboard_grabs(panel::linux::ask_for_keyboard_grabs(gdk_window_get_display(gdk)));
  auto others_grab = [&x] {
    std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> reply(
        xcb_grab_keyboard_reply(x.c,
                                xcb_grab_keyboard(x.c, 0, x.screen->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                                  XCB_GRAB_MODE_ASYNC),
                                nullptr),
        &std::free);
    const int status = reply ? reply->status : -1;
    if (status == XCB_GRAB_STATUS_SUCCESS) {
      xcb_ungrab_keyboard(x.c, XCB_CURRENT_TIME);
      xcb_flush(x.c);
    }
    return status;
  };

  // A call that waited for the server could only return once it is let go.
  ServerHold hold(x);
  auto sent = panel::linux::send_keyboard_grab(gdk);
  EXPECT_FALSE(hold.ran_out()) << "the grab waited for the server";
  hold.end();
  ASSERT_TRUE(sent);
  EXPECT_EQ(panel::linux::keyboard_grab_status(*sent), 0);
  EXPECT_EQ(others_grab(), XCB_GRAB_STATUS_ALREADY_GRABBED);

  panel::linux::release_keyboard(gdk_window_get_display(gdk));
  // The server serves its clients in its own order: the ungrab is known to be
  // done once the app's connection has had an answer after it.
  gdk_display_sync(gdk_window_get_display(gdk));
  EXPECT_EQ(others_grab(), XCB_GRAB_STATUS_SUCCESS);
}

}  // namespace
}  // namespace velmora::capture::linux
