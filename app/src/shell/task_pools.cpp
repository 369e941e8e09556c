#include "shell/task_pools.h"

#include <algorithm>
#include <thread>

namespace velmora::shell {
namespace {

std::size_t task_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8); }

}  // namespace

// Blocking work waits on disks and the helper, not on CPUs: it gets more threads.
TaskPools::TaskPools() : tasks_(task_threads()), blocking_(16) {}

TaskPools::~TaskPools() { join(); }

void TaskPools::join() {
  tasks_.join();
  blocking_.join();
}

}  // namespace velmora::shell
