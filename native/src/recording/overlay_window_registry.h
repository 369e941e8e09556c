#pragma once
// The helper's own overlay windows (the camera bubble, the shortcut badge),
// which a recording of a display or region never shows. Overlays add their X
// window here; the screen stream reads the set on its grab thread.

#include <cstdint>
#include <mutex>
#include <set>

namespace velmora::native::recording {

class OverlayWindowRegistry {
 public:
  void add(std::uint32_t window);
  // An overlay leaves when it closes: X reuses window ids.
  void remove(std::uint32_t window);
  bool contains(std::uint32_t window) const;
  std::set<std::uint32_t> windows() const;
  // Grows with every change, so a reader can tell whether to look again.
  std::uint64_t generation() const;

 private:
  mutable std::mutex mutex_;  // guards windows_, generation_
  std::set<std::uint32_t> windows_;
  std::uint64_t generation_ = 0;
};

}  // namespace velmora::native::recording
