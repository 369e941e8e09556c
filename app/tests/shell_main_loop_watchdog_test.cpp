// The main-loop watchdog over the default GLib context, without a display.

#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "shell/main_loop_watchdog.h"
#include "shell/main_thread.h"

namespace velmora::shell {
namespace {

using namespace std::chrono_literals;

struct Watched {
  std::vector<main_loop_watchdog::Stall> stalls;
  Watched() {
    main_thread::adopt_current_thread();
    main_loop_watchdog::install(50ms, [this](const main_loop_watchdog::Stall& stall) { stalls.push_back(stall); });
  }
  ~Watched() { main_loop_watchdog::uninstall(); }

  // Dispatches what is ready; the poll that follows a dispatch judges it.
  void drain() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_main_context_iteration(nullptr, FALSE);
  }
};

void idle(std::function<void()> body) {
  auto* boxed = new std::function<void()>(std::move(body));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

TEST(MainLoopWatchdog, OneLinePerSlowDispatchNamingWhatRan) {
  Watched watched;
  // Quick work, named or not, is never reported.
  for (int i = 0; i < 20; ++i) {
    idle([] { main_loop_watchdog::Activity activity("command", "quick"); });
    idle([] {});
    watched.drain();
  }
  EXPECT_TRUE(watched.stalls.empty());

  idle([] {
    main_loop_watchdog::Activity outer("gdk", "button-press");
    main_loop_watchdog::Activity inner("command", "history_finder_metadata");
    std::this_thread::sleep_for(120ms);
  });
  watched.drain();
  idle([] { std::this_thread::sleep_for(120ms); });
  watched.drain();
  const int posted_line = __LINE__ + 1;
  std::thread([] { main_thread::post([] { std::this_thread::sleep_for(120ms); }); }).join();
  watched.drain();

  ASSERT_EQ(watched.stalls.size(), 3u);
  for (const auto& stall : watched.stalls) {
    EXPECT_GE(stall.busy, 120ms) << stall.what;
    // Asleep, not working: nearly all of it was waiting.
    EXPECT_GE(stall.waited, 100ms) << stall.what;
  }
  // The outer activity holds the inner one: longest first.
  EXPECT_TRUE(watched.stalls[0].what.starts_with("gdk:button-press=")) << watched.stalls[0].what;
  EXPECT_NE(watched.stalls[0].what.find(",command:history_finder_metadata="), std::string::npos)
      << watched.stalls[0].what;
  EXPECT_EQ(watched.stalls[1].what, "unlabelled");
  EXPECT_TRUE(watched.stalls[2].what.starts_with("posted:shell_main_loop_watchdog_test.cpp:" +
                                                 std::to_string(posted_line) + "="))
      << watched.stalls[2].what;
}

TEST(MainLoopWatchdog, WorkOnACpuIsNotCountedAsWaiting) {
  Watched watched;
  idle([] {
    // 120 ms of the thread's own CPU time, however long a loaded machine
    // takes to give it.
    timespec start{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    for (;;) {
      timespec now{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
      if ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) >= 120000000L) break;
    }
  });
  watched.drain();
  ASSERT_EQ(watched.stalls.size(), 1u);
  EXPECT_GE(watched.stalls[0].busy, 120ms);
  EXPECT_LT(watched.stalls[0].waited, watched.stalls[0].busy / 2);
}

TEST(MainLoopWatchdog, ANestedLoopSplitsTheDispatchThatRunsIt) {
  Watched watched;
  // A modal wait iterates the loop itself: the work before and after it are two
  // short dispatches, neither slow; the nested loop's own slow dispatch is. Left
  // whole, the outer dispatch would hold the nested one's 120 ms and be slow
  // too. The short parts stay far under the limit however late a loaded
  // machine wakes a sleeper (40 ms ones were once reported as a second stall).
  idle([] {
    main_loop_watchdog::Activity modal("gdk", "key-press");
    std::this_thread::sleep_for(2ms);
    idle([] { std::this_thread::sleep_for(120ms); });
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(2ms);
  });
  watched.drain();
  ASSERT_EQ(watched.stalls.size(), 1u);
  EXPECT_TRUE(watched.stalls[0].what.starts_with("gdk:key-press(open)=")) << watched.stalls[0].what;
}

}  // namespace
}  // namespace velmora::shell
