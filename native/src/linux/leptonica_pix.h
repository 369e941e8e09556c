#pragma once
// Ownership of Leptonica images. Only for files inside linux/.

#include <leptonica/allheaders.h>

#include <memory>

namespace velmora::native::linux_platform {

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

}  // namespace velmora::native::linux_platform
