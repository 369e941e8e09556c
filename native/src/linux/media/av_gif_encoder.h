#pragma once
// The GIF export's frames through FFmpeg: the first video stream decoded in
// one pass, the frame shown at each 0.1 s mark taken, turned upright, scaled
// with Lanczos, given one palette over all frames (palettegen, then paletteuse
// with only changed rectangles, in ranges on every core) and written by the
// gif encoder and muxer.

#include "media_exports/gif_media.h"

namespace velmora::native::linux_platform::media {

class AvGifEncoder final : public media_exports::GifFrameEncoder {
 public:
  std::expected<media_exports::gif_policy::FrameSize, protocol::GifExportError> encode(
      const media_exports::GifEncodeJob& job, int fd) const override;
};

}  // namespace velmora::native::linux_platform::media
