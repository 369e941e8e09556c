/*
 * Keeps a mutex-guarded set of window ids with a change counter, so a reader on another thread can
 * skip copying an unchanged set.
 */
#include "recording/overlay_window_registry.h"

namespace velmora::native::recording {

void OverlayWindowRegistry::add(std::uint32_t window) {
  std::lock_guard lock(mutex_);
  // Only a real insertion counts: adding id 5 twice raises the generation by one.
  if (windows_.insert(window).second) ++generation_;
}

void OverlayWindowRegistry::remove(std::uint32_t window) {
  std::lock_guard lock(mutex_);
  if (windows_.erase(window) > 0) ++generation_;
}

bool OverlayWindowRegistry::contains(std::uint32_t window) const {
  std::lock_guard lock(mutex_);
  return windows_.contains(window);
}

std::set<std::uint32_t> OverlayWindowRegistry::windows() const {
  std::lock_guard lock(mutex_);
  return windows_;
}

std::uint64_t OverlayWindowRegistry::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

}  // namespace velmora::native::recording
