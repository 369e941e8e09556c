#pragma once
// Still-image decoding and encoding over libpng, libjpeg-turbo and libexif.
// Plain bytes in and out; no codec header leaves linux/.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "screenshot/raster_image.h"

namespace velmora::native::linux_platform {

enum class ImageFormat { png, jpeg, gif, tiff, webp, heic, unknown };

// From the leading bytes only; the file name plays no part.
ImageFormat sniff_image_format(std::string_view bytes);

enum class ImageCodecError { unsupportedFormat, decodeFailed, encodeFailed };

// What the header says, read without decoding pixels.
struct ImageInfo {
  ImageFormat format = ImageFormat::unknown;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t image_count = 0;  // frames of an animated PNG, else 1
  int orientation = 1;          // EXIF orientation 1 to 8
};

std::expected<ImageInfo, ImageCodecError> read_image_info(std::string_view bytes);

// Image 0 with its samples as stored (palette and low bit depths expanded,
// 16-bit kept) and its ICC profile; the orientation tag is not applied.
std::expected<screenshot::RasterImage, ImageCodecError> decode_first_image(std::string_view bytes);

// One image, no other chunks than the colour space: iCCP with the image's
// profile, or sRGB when it has none.
std::expected<std::string, ImageCodecError> encode_png(const screenshot::RasterImage& image, int zlib_level);

// Baseline JPEG of an 8-bit gray or RGB image, without EXIF or other metadata.
std::expected<std::string, ImageCodecError> encode_jpeg(const screenshot::RasterImage& image, int quality);

}  // namespace velmora::native::linux_platform
