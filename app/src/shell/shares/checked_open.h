#pragma once
// Opens a regular file named by a path that outside code could swap at any
// moment. The descriptor is opened without following a link and without
// blocking (a FIFO put in place of the file would otherwise hang the open), and
// it is only handed out when it is the very entry the path's own status named.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/unique_fd.h"

namespace velmora::shell::shares {

struct CheckedFile {
  core::UniqueFd fd;
  std::uint64_t size = 0;
};

// None when the path's entry is not a regular file (a link included), cannot
// be opened read-only, or changed between the status read and the open.
std::optional<CheckedFile> open_regular_file(const std::string& path);

}  // namespace velmora::shell::shares
