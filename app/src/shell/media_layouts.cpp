/*
 * Finds the served layout of an MP4 file, keyed by device, inode, size and modification time, in a
 * short list kept newest first. A miss plans the layout through pread_reader and stores the
 * outcome, including null for a file that plan refuses, so that file is not parsed again while its
 * entry lasts.
 */
#include "shell/media_layouts.h"

#include <unistd.h>

#include <cerrno>

namespace velmora::shell {

mp4_relayout::ReadAt pread_reader(int fd) {
  return [fd](std::uint64_t offset, std::span<std::uint8_t> into) {
    std::size_t done = 0;
    while (done < into.size()) {
      const ssize_t n = ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // Zero is the end of the file: the span cannot be filled, so it fails like an error.
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  };
}

std::shared_ptr<const mp4_relayout::Layout> MediaLayouts::layout_of(int fd, const struct stat& st,
                                                                     std::string_view content_type) {
  if (content_type != "video/mp4" && content_type != "audio/mp4") return nullptr;
  const Key key{st.st_dev, st.st_ino, st.st_size,
                static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
  {
    std::lock_guard lock(mutex_);
    for (auto it = recent_.begin(); it != recent_.end(); ++it) {
      if (it->key != key) continue;
      Entry hit = *it;
      recent_.erase(it);
      recent_.push_front(hit);
      return hit.layout;
    }
  }
  // Planned without the mutex, so lookups of other files do not wait for these reads.
  std::shared_ptr<const mp4_relayout::Layout> layout;
  if (auto planned = mp4_relayout::plan(pread_reader(fd), static_cast<std::uint64_t>(st.st_size)))
    layout = std::make_shared<const mp4_relayout::Layout>(std::move(*planned));
  std::lock_guard lock(mutex_);
  recent_.push_front({key, layout});
  if (recent_.size() > kKept) recent_.pop_back();
  return layout;
}

}  // namespace velmora::shell
