#include "platform/install_root.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace velmora::platform {

InstallRoot::InstallRoot() {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return;
  path_ = self.parent_path();
  handle_ = core::UniqueFd(::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

const InstallRoot& InstallRoot::current() {
  static const InstallRoot root;
  return root;
}

std::filesystem::path InstallRoot::own_program(std::string_view name) const {
  if (!handle_) return installed_program(name);
  // Through the process's own descriptor table: a child resolves the path by
  // this process's handle even after its own descriptors are closed.
  return std::filesystem::path("/proc") / std::to_string(::getpid()) / "fd" / std::to_string(handle_.get()) / name;
}

}  // namespace velmora::platform
