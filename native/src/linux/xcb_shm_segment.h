#pragma once
// One System V shared-memory segment attached to the X server, for reading
// pixels of a window or pixmap without copying them through the socket.
// Inside linux/ only.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>

#include "screenshot/screen.h"

namespace velmora::native::linux_platform {

class ShmSegment {
 public:
  explicit ShmSegment(xcb_connection_t* c) : c_(c) {}
  ShmSegment(const ShmSegment&) = delete;
  ShmSegment& operator=(const ShmSegment&) = delete;
  ~ShmSegment();

  // The segment is marked for removal as soon as the server holds it, so
  // nothing is left behind if this process dies.
  bool create(std::size_t size);
  // Z-pixmap pixels of `area` of `drawable`, 4 bytes each, rows packed.
  bool read(xcb_drawable_t drawable, const screenshot::PixelRect& area);
  const std::uint8_t* data() const { return memory_; }
  std::size_t size() const { return size_; }

 private:
  xcb_connection_t* c_;
  xcb_shm_seg_t seg_ = 0;
  std::uint8_t* memory_ = nullptr;
  std::size_t size_ = 0;
  bool attached_ = false;
};

}  // namespace velmora::native::linux_platform
