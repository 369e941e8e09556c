/*
 * Decides whether a folder counts as an install of this application. It tests the process's user,
 * then the folder, then the marker inside it, and stops at the first failure with a logged reason.
 */
#include "lifecycle/updater/install_ownership.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"
#include "core/unique_fd.h"

namespace velmora::lifecycle::updater::blocking {
namespace {

bool refuse(std::string_view reason) {
  core::log::line("update_root_not_owned", {{"reason", std::string(reason)}});
  return false;
}

// 022 covers the write bits of group and others: 0755 passes, 0775 does not.
bool owned_and_closed(const struct stat& st) { return st.st_uid == ::geteuid() && (st.st_mode & 022) == 0; }

}  // namespace

bool owns_install_root(int parent_fd, const std::string& name) {
  if (::geteuid() == 0) return refuse("root");
  // The folder's data and the marker are both read through this one handle, so a rename in between
  // cannot mix two folders.
  const core::UniqueFd root(::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat root_stat {};
  if (!root || ::fstat(root.get(), &root_stat) != 0) return refuse("root_missing");
  if (!owned_and_closed(root_stat)) return refuse("root_permissions");
  struct stat marker {};
  if (::fstatat(root.get(), std::string(kInstallMarker).c_str(), &marker, AT_SYMLINK_NOFOLLOW) != 0)
    return refuse("marker_missing");
  if (!S_ISREG(marker.st_mode)) return refuse("marker_type");
  if (!owned_and_closed(marker)) return refuse("marker_permissions");
  return true;
}

}  // namespace velmora::lifecycle::updater::blocking
