#pragma once
// WebP over libwebp: the canvas size, the number of frames, and frame 0 on the
// canvas as 8-bit RGBA, with the ICC profile of the ICCP chunk.

#include <expected>
#include <string_view>

#include "platform/image_codec.h"

namespace velmora::native::platform {

std::expected<ImageInfo, ImageCodecError> webp_info(std::string_view bytes);
std::expected<image::RasterImage, ImageCodecError> decode_webp(std::string_view bytes);

}  // namespace velmora::native::platform
