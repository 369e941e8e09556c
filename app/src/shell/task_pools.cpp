#include "shell/task_pools.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velmora::shell {
namespace {

constexpr auto kServeStep = std::chrono::milliseconds(5);

std::size_t task_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8); }

}  // namespace

// Blocking work waits on disks and the helper, not on CPUs: it gets more threads.
TaskPools::TaskPools() : tasks_(task_threads()), blocking_(16) {}

TaskPools::~TaskPools() { join(); }

bool TaskPools::join(std::chrono::milliseconds grace, const std::function<void()>& serve) {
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
  // True once both pools are drained, false at `deadline`.
  auto wait_until = [&](std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex);
    while (true) {
      const auto step = serve ? std::min(deadline, std::chrono::steady_clock::now() + kServeStep) : deadline;
      if (changed.wait_until(lock, step, [&] { return drained; })) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      lock.unlock();
      serve();
      lock.lock();
    }
  };
  const bool in_time = wait_until(std::chrono::steady_clock::now() + grace);
  if (!in_time) {
    abandoned_ = core::async::work_underway();
    // Threads that are idle leave at once; a handler that is running finishes first.
    tasks_.stop();
    blocking_.stop();
    if (serve) wait_until(std::chrono::steady_clock::now() + std::chrono::hours(1));
  }
  joiner.join();
  if (!in_time) {
    tasks_.drop_unfinished();
    blocking_.drop_unfinished();
  }
  return in_time;
}

}  // namespace velmora::shell
