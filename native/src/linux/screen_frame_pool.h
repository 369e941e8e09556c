#pragma once
// The frames of a recording screen stream: at most `limit` exist, and one
// comes back to the pool when its last holder downstream lets it go, so its
// buffer is reused without allocating. While every one is held, a stream has
// no frame to fill and waits or skips.

#include <memory>
#include <mutex>
#include <vector>

#include "recording/screen_capture_stream.h"

namespace velmora::native::linux_platform {

class ScreenFramePool : public std::enable_shared_from_this<ScreenFramePool> {
 public:
  explicit ScreenFramePool(int limit) : limit_(limit > 1 ? limit : 1) {}

  // None while every frame is held downstream. Made with make_shared only.
  std::shared_ptr<recording::ScreenFrame> acquire() {
    std::unique_ptr<recording::ScreenFrame> frame;
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        frame = std::move(free_.back());
        free_.pop_back();
      } else if (made_ < limit_) {
        frame = std::make_unique<recording::ScreenFrame>();
        ++made_;
      } else {
        return nullptr;
      }
    }
    return std::shared_ptr<recording::ScreenFrame>(frame.release(), [pool = shared_from_this()](recording::ScreenFrame* f) {
      std::lock_guard lock(pool->mutex_);
      pool->free_.emplace_back(f);
    });
  }

 private:
  const int limit_;
  std::mutex mutex_;  // guards free_, made_
  std::vector<std::unique_ptr<recording::ScreenFrame>> free_;
  int made_ = 0;
};

}  // namespace velmora::native::linux_platform
