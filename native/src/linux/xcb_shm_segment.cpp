/*
 * Shares one memory segment between this process and the X server: create must succeed before
 * read, each read overwrites the pixels from the start of the segment, and the connection must
 * outlive the object because the destructor still sends a detach on it.
 */
#include "linux/xcb_shm_segment.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include "linux/xcb_reply.h"

namespace velmora::native::linux_platform {

ShmSegment::~ShmSegment() {
  if (attached_) xcb_shm_detach(c_, seg_);
  if (memory_) ::shmdt(memory_);
}

bool ShmSegment::create(std::size_t size) {
  const int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* memory = ::shmat(id, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    ::shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  // Stored before the attach is tried, so the destructor unmaps the memory even when the server
  // refuses it.
  memory_ = static_cast<std::uint8_t*>(memory);
  seg_ = xcb_generate_id(c_);
  // The check waits for the server's answer, so the removal mark that follows cannot overtake its
  // attach.
  XcbReply<xcb_generic_error_t> error(xcb_request_check(c_, xcb_shm_attach_checked(c_, seg_, id, 0)));
  ::shmctl(id, IPC_RMID, nullptr);
  attached_ = !error;
  size_ = size;
  return attached_;
}

bool ShmSegment::read(xcb_drawable_t drawable, const screenshot::PixelRect& area) {
  const std::size_t needed = static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height) * 4;
  // The sign tests also reject negative sides, whose conversion to size_t would make `needed`
  // meaningless.
  if (area.width <= 0 || area.height <= 0 || needed > size_) return false;
  XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
      c_,
      xcb_shm_get_image(c_, drawable, static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y),
                        static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(area.height), ~0u,
                        XCB_IMAGE_FORMAT_Z_PIXMAP, seg_, 0),
      nullptr));
  // A drawable with fewer bytes per pixel, such as 2 at depth 16, yields a smaller size and is
  // refused.
  return reply && reply->size >= needed;
}

}  // namespace velmora::native::linux_platform
