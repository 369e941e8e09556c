#include "recording/serial_queue.h"

#include <pthread.h>

#include <future>

namespace velmora::native::recording {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
  thread_ = std::thread([this] { run(); });
  // Thread names are limited to 15 bytes; the tail of the label is the telling part.
  const std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
  pthread_setname_np(thread_.native_handle(), name.c_str());
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SerialQueue::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    // Due now, not at the beginning of time: a delayed task whose moment has
    // passed must not wait behind a queue that never runs dry.
    tasks_.emplace(std::pair{Clock::now(), next_token_++}, std::move(task));
  }
  wake_.notify_all();
}

std::uint64_t SerialQueue::post_after(std::chrono::nanoseconds delay, Task task) {
  std::uint64_t token;
  {
    std::lock_guard lock(mutex_);
    token = next_token_++;
    tasks_.emplace(std::pair{Clock::now() + delay, token}, std::move(task));
  }
  wake_.notify_all();
  return token;
}

void SerialQueue::cancel(std::uint64_t token) {
  std::lock_guard lock(mutex_);
  std::erase_if(tasks_, [token](const auto& entry) { return entry.first.second == token; });
}

void SerialQueue::sync(const Task& task) {
  if (is_current()) {
    task();
    return;
  }
  std::promise<void> done;
  post([&] {
    task();
    done.set_value();
  });
  done.get_future().wait();
}

void SerialQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (tasks_.empty()) {
      if (closing_) return;
      wake_.wait(lock);
      continue;
    }
    auto first = tasks_.begin();
    const auto due = first->first.first;
    if (due > Clock::now()) {
      // Delayed work does not outlive the queue: only immediate tasks still run.
      if (closing_) {
        tasks_.erase(first);
        continue;
      }
      wake_.wait_until(lock, due);
      continue;
    }
    Task task = std::move(first->second);
    tasks_.erase(first);
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace velmora::native::recording
