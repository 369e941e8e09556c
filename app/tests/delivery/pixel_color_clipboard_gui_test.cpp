// The pixel colour copy on a real X clipboard: GTK serves the text from the
// main loop, which must keep running while another client reads it.

#include <glib.h>
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <cstdio>
#include <future>

#include "../shell_gui_support.h"
#include "commands/app_state.h"
#include "results/delivery/delivery_commands.h"
#include "startup/desktop_shell_adapter.h"

namespace velmora::results::delivery {
namespace {

std::string read_clipboard() {
  std::string text;
  if (FILE* pipe = ::popen("xclip -selection clipboard -o 2>/dev/null", "r")) {
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

TEST(PixelColorClipboardGui, TheNormalisedTextIsOnTheClipboardAndABadValueLeavesIt) {
  ASSERT_TRUE(shell::testing::shared_display().ok());
  shell::testing::ShellHarness harness({});
  auto state = std::make_shared<commands::AppState>();
  state->shell.set(startup::make_desktop_shell(harness.app()));
  asio::thread_pool pool(1);
  // Wakes the main loop now and then, so that it sees answers that arrive from
  // other threads without a main-loop event of their own.
  guint tick = g_timeout_add(10, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);

  struct Case {
    const char* value;
    bool copied;
  };
  const Case cases[] = {{" #a1b2c3 ", true}, {"rgb(255, 0, 0)", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto done = asio::co_spawn(pool, copy_pixel_color(state, c.value), asio::use_future);
    harness.run_until([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, "the copy");
    auto answer = done.get();
    EXPECT_EQ(answer.has_value(), c.copied);
    if (!answer) {
      EXPECT_EQ(answer.error().message, "The selected pixel color is invalid.");
    }
    auto read = std::async(std::launch::async, read_clipboard);
    harness.run_until([&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, "xclip");
    EXPECT_EQ(read.get(), "#A1B2C3");
  }
  g_source_remove(tick);
  state->shell.set(nullptr);
}

}  // namespace
}  // namespace velmora::results::delivery
