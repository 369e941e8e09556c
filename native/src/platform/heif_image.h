#pragma once
// HEIC over libheif: the primary image's stored size, the number of top-level
// images, and the primary image as 8-bit RGB(A) with its ICC profile. HEIF keeps
// its rotation and mirroring as transformations that libheif applies while
// decoding, so they are applied only when the caller asks.

#include <expected>
#include <string_view>

#include "platform/image_codec.h"

namespace velmora::native::platform {

std::expected<ImageInfo, ImageCodecError> heif_info(std::string_view bytes);
// True for a file whose major brand is "heic".
bool has_heic_brand(std::string_view bytes);
std::expected<image::RasterImage, ImageCodecError> decode_heif(std::string_view bytes, Orientation orientation);

}  // namespace velmora::native::platform
