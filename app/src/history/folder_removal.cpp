/*
 * Deletes a folder tree depth first. remove_folder_tree opens the top folder and passes the
 * descriptor to empty_folder, which removes each entry relative to its own descriptor and calls
 * itself for subfolders; the emptied top folder is then removed by path. Each nesting level keeps
 * one descriptor open.
 */
#include "history/folder_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/unique_fd.h"

namespace velmora::history::folder_removal {

namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// Empties the folder open as `fd` (which it takes over).
bool empty_folder(core::UniqueFd fd) {
  // fdopendir takes the descriptor over only on success, so `fd` still closes it on failure;
  // without the release below it would be closed twice.
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd.get()));
  if (!dir) return false;
  const int dir_fd = fd.release();  // owned by `dir` from here on

  // Names are collected first: unlinking while reading a directory stream may
  // skip entries.
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; only errno tells them apart.
  errno = 0;
  while (dirent* entry = ::readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  if (errno != 0) return false;

  for (const std::string& name : names) {
    struct stat st{};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry that someone else has already removed counts as done.
      if (errno == ENOENT) continue;
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      core::UniqueFd child(::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child || !empty_folder(std::move(child))) return false;
      if (::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return false;
    } else if (::unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool remove_folder_tree(const std::string& folder) {
  core::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd || !empty_folder(std::move(fd))) return false;
  return ::rmdir(folder.c_str()) == 0;
}

}  // namespace velmora::history::folder_removal
