#pragma once
// A serial work queue on one thread of its own: tasks run one at a time in the
// order posted, delayed tasks once their moment on CLOCK_MONOTONIC has come.
// The recorder's state lives on such queues instead of behind many locks.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace velmora::native::recording {

class SerialQueue {
 public:
  using Task = std::function<void()>;

  explicit SerialQueue(std::string label);
  // Runs what was posted without delay, drops the delayed tasks, then joins.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(Task task);
  // Returns a token for cancel(); the task runs no earlier than `delay` from now.
  std::uint64_t post_after(std::chrono::nanoseconds delay, Task task);
  void cancel(std::uint64_t token);
  // Runs `task` on the queue and waits for it; on the queue itself it runs at once.
  void sync(const Task& task);
  bool is_current() const { return std::this_thread::get_id() == thread_.get_id(); }
  const std::string& label() const { return label_; }

 private:
  using Clock = std::chrono::steady_clock;
  void run();

  const std::string label_;
  std::mutex mutex_;  // guards tasks_, next_token_, closing_
  std::condition_variable wake_;
  // Keyed by (due time, token), both taken under the lock: tasks posted without
  // delay are due at their posting and keep their order; a delayed task runs
  // before whatever was posted after its moment came.
  std::map<std::pair<Clock::time_point, std::uint64_t>, Task> tasks_;
  std::uint64_t next_token_ = 1;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace velmora::native::recording
