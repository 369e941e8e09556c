#pragma once
// A value that appears once some later step has produced it (the status-bar
// items, the start-up maintenance report), read by copy under its own lock.

#include <mutex>
#include <optional>

namespace velmora::bridge {

template <class T>
class LockedOptional {
 public:
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;  // guarded by mutex_
};

}  // namespace velmora::bridge
