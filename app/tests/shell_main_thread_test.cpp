// Posting to the main loop from other threads, without a display.

#include <gtest/gtest.h>
#include <glib.h>

#include <mutex>
#include <thread>
#include <vector>

#include "shell/main_thread.h"

namespace velmora::shell {
namespace {

TEST(ShellMainThread, PostedTasksRunOnTheMainLoopInPostingOrder) {
  main_thread::adopt_current_thread();
  std::vector<int> ran;
  bool all_on_main = true;
  // The main thread is not iterating while the thread posts: the tasks must still
  // wait for the loop instead of running on the posting thread.
  std::thread([&] {
    for (int i = 0; i < 50; ++i) {
      main_thread::post([&, i] {
        all_on_main = all_on_main && main_thread::is_current();
        ran.push_back(i);
      });
    }
  }).join();
  EXPECT_TRUE(ran.empty());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  std::vector<int> expected;
  for (int i = 0; i < 50; ++i) expected.push_back(i);
  EXPECT_EQ(ran, expected);
  EXPECT_TRUE(all_on_main);

  bool inline_ran = false;
  main_thread::post([&] { inline_ran = true; });
  EXPECT_TRUE(inline_ran);
}

}  // namespace
}  // namespace velmora::shell
