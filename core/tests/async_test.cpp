/*
 * Tests the coroutine tools on an io_context driven by the test's own thread, which makes the
 * order of steps repeatable. `poll` runs what is ready and returns, while `run` goes on until no
 * work is left.
 */
#include "core/async.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

namespace velmora::core::async {
namespace {

using namespace std::chrono_literals;

TEST(AsyncMutex, HandsTheLockOnInArrivalOrder) {
  asio::io_context io;
  auto mutex = AsyncMutex::create();
  std::vector<std::string> order;
  auto first = mutex->try_lock();
  ASSERT_TRUE(first);
  EXPECT_FALSE(mutex->try_lock());
  for (const char* name : {"a", "b", "c"}) {
    // `name` is captured by value because the loop is over before the coroutines run.
    asio::co_spawn(io, [&, name]() -> asio::awaitable<void> {
      auto guard = co_await mutex->lock();
      order.push_back(name);
    }, asio::detached);
  }
  // Brings all three coroutines to the held lock, where they queue.
  io.poll();
  EXPECT_TRUE(order.empty());
  // One unlock is enough for all three: each guard releases the lock as its coroutine ends, which
  // lets the next one in.
  first->unlock();
  io.poll();
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(mutex->try_lock());
}

TEST(AsyncMutex, WaiterLeavesTheQueueAtItsDeadline) {
  asio::io_context io;
  auto mutex = AsyncMutex::create();
  auto held = mutex->try_lock();
  bool timed_out = false;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    auto guard = co_await until(mutex->lock(), Clock::now() + 10ms);
    timed_out = !guard.has_value();
  }, asio::detached);
  // Returns once the waiter has timed out, as the lock stays held throughout.
  io.run();
  EXPECT_TRUE(timed_out);
  held->unlock();
  // The abandoned waiter did not take the lock with it.
  EXPECT_TRUE(mutex->try_lock());
}

TEST(CancellationSource, WakesWaitersAndAnswersLateOnesAtOnce) {
  asio::io_context io;
  auto source = CancellationSource::create();
  int woken = 0;
  auto waiter = [&]() -> asio::awaitable<void> {
    co_await source->wait();
    ++woken;
  };
  asio::co_spawn(io, waiter(), asio::detached);
  io.poll();
  EXPECT_EQ(woken, 0);
  source->cancel();
  io.poll();
  EXPECT_EQ(woken, 1);
  // The first waiter's end left the context out of work and therefore stopped; without a restart
  // the next poll would run nothing.
  io.restart();
  asio::co_spawn(io, waiter(), asio::detached);
  io.poll();
  EXPECT_EQ(woken, 2);
  EXPECT_TRUE(source->cancelled());
}

TEST(TaskHandle, AbortStopsASleepingTask) {
  asio::io_context io;
  // Starts as true, so false at the end shows that the sleep returned and reported being cut
  // short, not merely that the task vanished.
  bool finished_sleep = true;
  // A named lambda: the coroutine refers to its captures for as long as it runs.
  auto task = [&]() -> asio::awaitable<void> { finished_sleep = co_await sleep_until(Clock::now() + 1h); };
  auto handle = spawn_abortable(io.get_executor(), task());
  // Lets the task reach its sleep, so that the abort meets it there.
  io.poll();
  handle.abort();
  io.run();
  EXPECT_FALSE(finished_sleep);
}

TEST(Deadline, SaturatesInsteadOfOverflowing) {
  // Adding the largest duration to the present time would overflow the clock's signed count.
  EXPECT_EQ(deadline_after(Clock::duration::max()), Clock::time_point::max());
}

}  // namespace
}  // namespace velmora::core::async
