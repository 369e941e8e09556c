// The handoff against two real WebKitGTK web views under Xvfb.

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <future>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "../shell_gui_support.h"
#include "recording/preview_handoff/preview_handoff.h"
#include "startup/desktop_shell_adapter.h"

namespace velmora::recording::preview_handoff {
namespace {

// The pages hold only a paragraph and open no device, so this shows that the stop also completes
// on idle web views.
TEST(PreviewHandoffGui, BothWebViewsEndWithoutCameraOrMicrophone) {
  ASSERT_TRUE(shell::testing::shared_display().ok());
  shell::testing::ShellHarness harness({{"/a.html", "<!doctype html><p>a</p>"}, {"/b.html", "<!doctype html><p>b</p>"}});
  shell::WebWindow* first = harness.open("first", "/a.html");
  shell::WebWindow* second = harness.open("second", "/b.html");
  ASSERT_TRUE(first && second);
  auto desktop = startup::make_desktop_shell(harness.app());
  asio::thread_pool pool(1);
  // Wakes the main loop now and then, so that it sees work posted from the pool.
  guint tick = g_timeout_add(10, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);

  // The handoff runs on the pool's thread while this thread keeps the main loop going. Waiting on
  // the future here instead would block the loop that has to run the web views' work.
  auto done = asio::co_spawn(pool, stop_previews(desktop), asio::use_future);
  harness.run_until([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                    "the handoff");
  // The future is ready by now, so this does not block.
  auto held = done.get();
  EXPECT_TRUE(held.has_value());
  for (shell::WebWindow* window : {first, second}) {
    EXPECT_EQ(webkit_web_view_get_camera_capture_state(window->web_view()), WEBKIT_MEDIA_CAPTURE_STATE_NONE);
    EXPECT_EQ(webkit_web_view_get_microphone_capture_state(window->web_view()), WEBKIT_MEDIA_CAPTURE_STATE_NONE);
  }
  // The callback asks to be kept each time, so the timer would go on firing after the test if it
  // were not removed.
  g_source_remove(tick);
}

}  // namespace
}  // namespace velmora::recording::preview_handoff
