#pragma once
// Puts images and files on the clipboard. Each path is checked again on use.

#include <string>

#include "protocol/native_failure.h"

namespace velmora::native::screenshot {

class ClipboardService {
 public:
  virtual ~ClipboardService() = default;
  virtual protocol::NativeResult<void> copy_png(const std::string& path) const = 0;
  virtual protocol::NativeResult<void> copy_file(const std::string& path) const = 0;
  virtual protocol::NativeResult<void> copy_hdr(const std::string& directory) const = 0;
};

}  // namespace velmora::native::screenshot
