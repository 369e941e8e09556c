#pragma once
// The file steps of the session folder code, behind one small seam so tests can
// fail any single step and look at what stays on disk.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/unique_fd.h"
#include "recording/session/session_paths.h"

namespace velmora::recording::session {

// Each call answers 0 or -1 with errno set, like the system calls it stands for.
class SessionFileSystem {
 public:
  virtual ~SessionFileSystem() = default;
  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t write(int fd, const void* data, std::size_t size);
  virtual int fsync(int fd);
  virtual int rename(const char* from, const char* to);
  virtual int ftruncate(int fd, off_t length);

  // The process-wide instance the store uses unless a test installs another.
  static SessionFileSystem& current();
  static void install(SessionFileSystem* fs);  // nullptr restores the real one
};

// What an entry is, looked at without following a final symbolic link.
enum class EntryType { missing, regular, directory, symlink, other };
struct Entry {
  EntryType type = EntryType::missing;
  std::uint64_t size = 0;
};
// The entry, or the errno of a failed look-up other than absence.
std::expected<Entry, int> look_at(const std::string& path);

// fsync(2), repeated on EINTR. Linux has no stronger flush.
bool full_sync(int fd);
// Opens the folder and syncs it, so that a rename or a new entry in it is durable.
bool sync_folder(const std::string& folder);
// Writes all bytes, repeating short writes and EINTR.
bool write_all(int fd, std::string_view bytes);

// Writes `bytes` as `target` through `temp` in the same folder: created
// exclusively (0666 less umask), written, synced, renamed over `target`, folder
// synced. On failure the temporary file is removed and the errno returned.
std::expected<void, int> replace_file(const std::string& folder, const std::string& temp, const std::string& target,
                                      std::string_view bytes);

// Reads a whole regular file that is at most `limit` bytes, not following a
// final symbolic link. nullopt for any failure or a larger file.
std::optional<std::string> read_small_file(const std::string& path, std::uint64_t limit);

}  // namespace velmora::recording::session
