// The exit's join of the pools: work that waits for an answer from the joining
// thread gets it while that thread waits, instead of holding the exit.

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "core/async.h"
#include "shell/task_pools.h"

namespace velmora::shell {
namespace {

using namespace std::chrono_literals;

// A pool task that asks the joining thread for an answer and waits at most a
// second for it, as a main-thread call from a pool does.
struct Question {
  std::promise<void> answer;
  std::future<void> asked = answer.get_future();
  std::atomic<bool> answered{false};
  std::atomic<bool> served{false};
};

void ask(TaskPools& pools, const std::shared_ptr<Question>& question, bool blocking) {
  auto work = [question] { question->answered = question->asked.wait_for(1s) == std::future_status::ready; };
  if (blocking) {
    pools.spawn_blocking(work);
  } else {
    pools.spawn(work);
  }
}

TEST(TaskPools, JoinServesTheWaitingWorkAndEndsWithinItsGraceOtherwiseItAbandonsIt) {
  struct Case {
    const char* name;
    bool blocking;
    bool serve;
    std::chrono::milliseconds grace;
    bool in_time;
  };
  const Case cases[] = {
      {"a task served", false, true, 10s, true},
      {"a blocking task served", true, true, 10s, true},
      // Unserved, the task waits out its second: past a short grace, abandoned.
      {"unserved past the grace", false, false, 100ms, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto question = std::make_shared<Question>();
    bool result = false;
    {
      TaskPools pools;
      ask(pools, question, c.blocking);
      std::function<void()> serve;
      if (c.serve) {
        serve = [question] {
          if (!question->served.exchange(true)) question->answer.set_value();
        };
      }
      result = pools.join(c.grace, serve);
    }
    EXPECT_EQ(result, c.in_time);
    // Answered: the task did not wait out its own time-out.
    EXPECT_EQ(question->answered.load(), c.serve);
  }
}

// The exit's log line names what held it: a task still running and a
// coroutine's timed wait, by the lines that handed them over; a join in time
// names nothing.
TEST(TaskPools, AnAbandoningJoinNamesTheWorkThatHeldIt) {
  std::promise<void> never;
  std::shared_future<void> hold = never.get_future().share();
  TaskPools pools;
  const int spawned = __LINE__ + 1;
  pools.spawn_blocking([hold] { (void)hold.wait_for(1s); });
  auto sleeper = []() -> asio::awaitable<void> {
    (void)co_await core::async::sleep_until(core::async::deadline_after(1h));
  };
  const int slept = __LINE__ - 2;
  asio::co_spawn(pools.tasks(), sleeper(), asio::detached);
  std::this_thread::sleep_for(50ms);  // both under way
  ASSERT_FALSE(pools.join(100ms));
  const std::string file = "shell_task_pools_test.cpp:";
  EXPECT_EQ(pools.abandoned_work(), file + std::to_string(spawned) + "," + file + std::to_string(slept));

  TaskPools idle;
  idle.spawn([] {});
  EXPECT_TRUE(idle.join(10s));
  EXPECT_EQ(idle.abandoned_work(), "");
}

}  // namespace
}  // namespace velmora::shell
