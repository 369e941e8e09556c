#include "lifecycle/updater/tree_removal.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/unique_fd.h"

namespace velmora::lifecycle::updater::blocking {
namespace {

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Empties the folder open as `folder_fd` (which it takes over). Each level
// holds one handle, so an update tree's depth is what bounds the handles in use.
bool empty_folder(core::UniqueFd folder_fd) {
  std::unique_ptr<DIR, CloseDir> listing(::fdopendir(folder_fd.get()));
  if (!listing) return false;
  folder_fd.release();
  const int fd = ::dirfd(listing.get());
  // Names first, removals after: removing while reading may skip entries.
  std::vector<std::string> names;
  while (const struct dirent* entry = ::readdir(listing.get())) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  bool all = true;
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      all = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      all = remove_tree_at(fd, name) && all;
    } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
      all = false;
    }
  }
  return all;
}

}  // namespace

bool remove_tree_at(int parent_fd, const std::string& name) {
  core::UniqueFd folder(::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // A link or file that took the folder's place is removed itself, never followed.
  if (!folder) return (errno == ENOTDIR || errno == ELOOP) && ::unlinkat(parent_fd, name.c_str(), 0) == 0;
  const bool emptied = empty_folder(std::move(folder));
  return ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) == 0 && emptied;
}

}  // namespace velmora::lifecycle::updater::blocking
