#pragma once
// The folder velmora was started from (the one that holds velmora and
// velmora-native), opened once as a directory handle when the process starts.
//
// An update swaps a new tree in at the same path; the handle keeps naming the
// tree this process runs from, so until the restart the process starts its own
// helper through it, while the restart runs the path's new velmora.

#include <filesystem>
#include <string_view>

#include "core/unique_fd.h"

namespace velmora::platform {

class InstallRoot {
 public:
  // Opened on the first call; call it early in start-up, before any update.
  static const InstallRoot& current();

  // Where updates are installed; empty when the executable's folder is unknown.
  const std::filesystem::path& path() const { return path_; }
  // The file `name` of the tree this process started from.
  std::filesystem::path own_program(std::string_view name) const;
  // The file `name` at the install root's path (the newest tree).
  std::filesystem::path installed_program(std::string_view name) const { return path_ / name; }

 private:
  InstallRoot();
  std::filesystem::path path_;
  core::UniqueFd handle_;
};

}  // namespace velmora::platform
