#pragma once
// TIFF over libtiff: directory 0's size and orientation tag, the number of
// directories (pages), and directory 0 as 8-bit RGBA rows in stored order.

#include <expected>
#include <string_view>

#include "platform/image_codec.h"

namespace velmora::native::platform {

std::expected<ImageInfo, ImageCodecError> tiff_info(std::string_view bytes);
std::expected<image::RasterImage, ImageCodecError> decode_tiff(std::string_view bytes);
// One 8-bit RGB or RGBA image with its ICC profile and nothing else, in
// memory; refused when it would exceed `limit` bytes.
std::expected<std::string, ImageCodecError> encode_tiff(const image::RasterImage& image, std::size_t limit);

}  // namespace velmora::native::platform
