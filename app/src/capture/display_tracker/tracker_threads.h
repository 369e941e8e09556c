#pragma once
// The active-display tracker's threads belong to the application, not to the
// capture that started them: each pass reads parts of the shell (the Dock's
// editor bookkeeping, the capture windows, the application's events) that end
// with the application. At exit the windows go without their destroy hooks,
// so a capture's overlays stay listed and a tracker would keep going past
// them; closing stops it at its next pass and waits until its thread has left.
//
// Shared with the threads, which may hold the capture state's last reference.

#include <condition_variable>
#include <mutex>

namespace velmora::capture::display_tracker {

class TrackerThreads {
 public:
  // A thread is about to start; false once closed (it must not).
  bool enter() {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    ++running_;
    return true;
  }
  // A thread that entered is done with everything it used: its last step.
  void leave() {
    std::lock_guard lock(mutex_);
    --running_;
    left_.notify_all();
  }
  // A tracker leaves at its next pass once closed.
  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  // No thread starts after this; returns once every running one has left.
  void close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    left_.wait(lock, [&] { return running_ == 0; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable left_;
  int running_ = 0;      // guarded by mutex_
  bool closed_ = false;  // guarded by mutex_
};

}  // namespace velmora::capture::display_tracker
