// The scrolling capture's window bridge over a real GTK shell on a private
// display: calls from other threads while the main loop is busy.

#include "capture/scrolling/linux/gtk_scroll_windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "../../shell_gui_support.h"
#include "shell/main_thread.h"

namespace velmora::capture::scrolling::linux {
namespace {

using namespace std::chrono_literals;

const std::map<std::string, std::string> kPages = {{"/index.html", "<!doctype html><p>controller</p>"}};

// A label and a route long enough to live on the heap, so that reading them
// after their owner is gone is a use after free that the sanitizer reports.
std::string long_text(const char* what) { return std::string(what) + std::string(64, 'x'); }

TEST(GtkScrollWindowsGui, CallsAbandonedWhileTheMainLoopStallsNeverRunLater) {
  ASSERT_TRUE(shell::testing::shared_display().ok());
  shell::testing::ShellHarness shell(kPages);
  std::atomic<int> editor_checks{0};
  GtkScrollWindows windows(
      shell.app(),
      [&](const std::string& label) {
        ++editor_checks;
        return label.size() > 1;
      },
      [](const std::string&, bool, std::optional<platform::types::Rect>) { return true; },
      [](const std::string&) { return std::nullopt; }, 300ms);

  // The callers give up while this thread, the main loop's, is busy; each of
  // their arguments is gone with their frame before the loop runs again.
  std::thread callers([&] {
    EXPECT_FALSE(windows.window_exists(long_text("missing-window-")));
    EXPECT_FALSE(windows.is_tracked_capture_editor(long_text("editor-")));
    EXPECT_FALSE(windows.build_controller({"index.html?" + long_text("route="), {10, 10, 200, 60}}));
    EXPECT_FALSE(windows.set_ignores_cursor(long_text("owner-"), true));
  });
  callers.join();
  std::this_thread::sleep_for(100ms);

  // The loop now comes to the abandoned calls, then to a task posted after
  // them: none of the calls does anything.
  std::atomic<bool> after{false};
  std::thread([&] { shell::main_thread::post([&] { after = true; }); }).join();
  shell.run_until([&] { return after.load(); }, "the abandoned calls");
  EXPECT_EQ(editor_checks.load(), 0);
  EXPECT_EQ(shell.app().window(std::string(kControllerLabel)), nullptr);

  // With the loop running, the same calls answer.
  auto built = std::async(std::launch::async,
                          [&] { return windows.build_controller({"index.html", {10, 10, 200, 60}}); });
  shell.run_until([&] { return built.wait_for(0ms) == std::future_status::ready; }, "the controller");
  EXPECT_TRUE(built.get());
  EXPECT_NE(shell.app().window(std::string(kControllerLabel)), nullptr);
  auto closed = std::async(std::launch::async, [&] { windows.close_controller(); });
  shell.run_until([&] { return closed.wait_for(0ms) == std::future_status::ready; }, "the close");
}

}  // namespace
}  // namespace velmora::capture::scrolling::linux
