#pragma once
// Replacing a file so that its final name never shows half-written content.
//
// The new content goes to a temporary file in the destination's own folder
// (".tmp" + six random characters, created with O_CREAT|O_EXCL|O_NOFOLLOW and
// mode 0600, so it never lands on an existing file or through a link), is
// flushed with fsync, renamed over the destination, and then the folder itself
// is fsynced.
//
// Guarantees:
// - After an application crash at any moment the destination holds either its
//   old content or the complete new content, never a mix. A crash before the
//   rename may leave a ".tmp??????" file behind; nothing else is touched.
// - On success the new content and the new directory entry have been handed to
//   stable storage: fsync of the file before the rename keeps a power loss from
//   exposing a renamed but empty file, and fsync of the folder after it makes
//   the rename itself durable.
// - Not guaranteed after a power loss: storage that acknowledges a flush it has
//   not done (volatile disk caches without barriers) can still lose either step.
// - On any failure before the rename the temporary file is removed and the
//   destination is unchanged. A failure of the folder flush is reported although
//   the destination already holds the new content.
//
// Blocking: never call these on the GTK main thread.

#include <cstddef>
#include <expected>
#include <span>
#include <string>

namespace velmora::core::atomic_write {

enum class AtomicWriteError {
  no_parent_folder,  // the destination names no folder to write in
  open_source,       // the source of a copy cannot be opened
  create_temporary,  // no temporary file could be created beside the destination
  write,             // reading the source or writing the temporary file failed
  sync,              // flushing the temporary file failed
  rename,            // the temporary file could not replace the destination
  sync_folder,       // the destination is replaced, but its folder could not be flushed
};

// A fixed English description for logs.
const char* message(AtomicWriteError error);

std::expected<void, AtomicWriteError> write_file(const std::string& destination, std::span<const std::byte> bytes);

// Streams `source` through a small buffer; the source is never read whole.
std::expected<void, AtomicWriteError> copy_file(const std::string& source, const std::string& destination);

}  // namespace velmora::core::atomic_write
