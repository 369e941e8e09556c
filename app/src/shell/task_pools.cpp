#include "shell/task_pools.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velmora::shell {
namespace {

std::size_t task_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8); }

}  // namespace

// Blocking work waits on disks and the helper, not on CPUs: it gets more threads.
TaskPools::TaskPools() : tasks_(task_threads()), blocking_(16) {}

TaskPools::~TaskPools() { join(); }

bool TaskPools::join(std::chrono::milliseconds grace) {
  std::mutex mutex;
  std::condition_variable changed;
  bool drained = false;
  std::thread joiner([&] {
    tasks_.join();
    blocking_.join();
    std::lock_guard lock(mutex);
    drained = true;
    changed.notify_all();
  });
  bool in_time;
  {
    std::unique_lock lock(mutex);
    in_time = changed.wait_for(lock, grace, [&] { return drained; });
  }
  if (!in_time) {
    // Threads that are idle leave at once; a handler that is running finishes first.
    tasks_.stop();
    blocking_.stop();
  }
  joiner.join();
  if (!in_time) {
    tasks_.drop_unfinished();
    blocking_.drop_unfinished();
  }
  return in_time;
}

}  // namespace velmora::shell
