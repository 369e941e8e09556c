#pragma once
// Files of a few hundred bytes whose headers claim a picture far larger than
// the helper decodes: an 8 x 8 image made by ImageMagick, its size fields
// rewritten (checksums mended where the format has them).

#include <cstdint>
#include <string>
#include <vector>

#include "support/media_samples.h"

namespace velmora::native::testing {

struct OversizedImage {
  std::string extension;  // "png", "jpg", "gif", "tif", "webp", "heic"
  std::string bytes;
  std::uint32_t width = 0;  // what the header claims
  std::uint32_t height = 0;
};

// One per still format; empty when ImageMagick could not make the sources.
std::vector<OversizedImage> oversized_images(const TempFolder& scratch);

}  // namespace velmora::native::testing
