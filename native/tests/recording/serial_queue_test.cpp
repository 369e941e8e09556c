#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "recording/serial_queue.h"

namespace velmora::native::recording {
namespace {

using namespace std::chrono_literals;

// A queue that is never idle must still run a delayed task once its moment
// has come, ahead of what was posted later: the sound lane's drain and the
// picture heartbeat are such tasks.
TEST(SerialQueue, RunsADueDelayedTaskBeforeLaterPosts) {
  std::string order;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  {
    SerialQueue queue("velmora.test.serial-queue");
    queue.post([&] {
      released.wait();
      order += 'a';
    });
    queue.post_after(1ms, [&] { order += 'd'; });
    queue.post_after(1h, [&] { order += 'x'; });
    // Only lets the delayed moment pass; the order does not depend on speed.
    std::this_thread::sleep_for(5ms);
    queue.post([&] { order += 'b'; });
    queue.post([&] { order += 'c'; });
    release.set_value();
    queue.sync([] {});
  }
  // The task an hour away never runs: closing drops it.
  EXPECT_EQ(order, "adbc");
}

}  // namespace
}  // namespace velmora::native::recording
