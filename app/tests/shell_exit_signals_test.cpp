// The ending signals reach their handler through the default main context,
// once, and the first gives them all their default action back, so a second
// one ends the process at once.

#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "shell/exit_signals.h"

namespace velmora::shell {
namespace {

bool defaulted(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_DFL;
}

// Turns the default context over until `done` or five seconds passed: GLib
// hands a signal on from its own worker thread.
template <typename Done>
void iterate_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void settle() {
  iterate_until([started = std::chrono::steady_clock::now()] {
    return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(200);
  });
}

TEST(ExitSignals, EachSignalEndsOnceThroughTheMainContextAndGivesAllBackTheirDefault) {
  for (int signal : ExitSignals::handled()) {
    SCOPED_TRACE(signal);
    std::vector<int> seen;
    ExitSignals signals([&seen](int got) { seen.push_back(got); });
    for (int any : ExitSignals::handled()) EXPECT_FALSE(defaulted(any)) << any;
    ASSERT_EQ(std::raise(signal), 0);
    // Not from the signal handler itself: only the loop runs it.
    EXPECT_TRUE(seen.empty());
    iterate_until([&] { return !seen.empty(); });
    settle();
    EXPECT_EQ(seen, std::vector<int>{signal});
    for (int any : ExitSignals::handled()) EXPECT_TRUE(defaulted(any)) << any;
  }
}

TEST(ExitSignals, GoneUnsignalledItLeavesTheDefaultsAndNoHandlerRunsLater) {
  int calls = 0;
  {
    ExitSignals signals([&calls](int) { ++calls; });
    EXPECT_FALSE(defaulted(SIGTERM));
  }
  for (int any : ExitSignals::handled()) EXPECT_TRUE(defaulted(any)) << any;
  settle();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace velmora::shell
