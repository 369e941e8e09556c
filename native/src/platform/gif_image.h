#pragma once
// GIF over giflib: the logical screen's size, the number of images, and image 0
// drawn on that screen (outside it and at the transparent index, transparent).

#include <expected>
#include <string_view>

#include "platform/image_codec.h"

namespace velmora::native::platform {

std::expected<ImageInfo, ImageCodecError> gif_info(std::string_view bytes);
std::expected<image::RasterImage, ImageCodecError> decode_gif(std::string_view bytes);

}  // namespace velmora::native::platform
