// The exit's join of the pools: work that waits for an answer from the joining
// thread gets it while that thread waits, instead of holding the exit.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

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

}  // namespace
}  // namespace velmora::shell
