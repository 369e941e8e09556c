#pragma once
// A written GIF read back with giflib: the logical screen, the delay of each
// image and the looping block, walking the records without decoding a pixel.

#include "media_exports/gif_media.h"

namespace velmora::native::linux_platform {

class GiflibGifReader final : public media_exports::GifFileReader {
 public:
  std::expected<media_exports::GifReadBack, protocol::GifExportError> read(
      const std::string& path) const override;
};

}  // namespace velmora::native::linux_platform
