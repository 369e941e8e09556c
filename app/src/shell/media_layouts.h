#pragma once
// The served layouts of the media server's recent MP4 files (mp4_relayout.h),
// planned once per file version: WebKit reads one recording in hundreds of
// ranges, and each answer must see the same bytes.

#include <sys/stat.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>

#include "shell/mp4_relayout.h"

namespace velmora::shell {

// Reads an open file with pread, whole spans or nothing.
mp4_relayout::ReadAt pread_reader(int fd);

class MediaLayouts {
 public:
  // The layout to serve `fd` (open, a regular file described by `st`) in, or
  // null when the file is served as it is. Blocking: may read the file's headers.
  std::shared_ptr<const mp4_relayout::Layout> layout_of(int fd, const struct stat& st, std::string_view content_type);

 private:
  struct Key {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const Key&) const = default;
  };
  struct Entry {
    Key key;
    std::shared_ptr<const mp4_relayout::Layout> layout;  // null: as it is
  };
  static constexpr std::size_t kKept = 8;

  std::mutex mutex_;
  std::deque<Entry> recent_;  // guarded by mutex_; newest first
};

}  // namespace velmora::shell
