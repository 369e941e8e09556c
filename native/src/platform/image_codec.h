#pragma once
// Still-image decoding and encoding over libpng, libjpeg-turbo and libexif, and
// decoding of GIF (giflib), TIFF (libtiff), WebP (libwebp) and HEIC (libheif).
// Plain bytes in and out; no codec header leaves linux/.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "image/raster_image.h"

namespace velmora::native::platform {

enum class ImageFormat { png, jpeg, gif, tiff, webp, heic, unknown };

// From the leading bytes only; the file name plays no part.
ImageFormat sniff_image_format(std::string_view bytes);

enum class ImageCodecError { unsupportedFormat, decodeFailed, encodeFailed };

// What the header says, read without decoding pixels.
struct ImageInfo {
  ImageFormat format = ImageFormat::unknown;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Frames of an animated PNG, GIF or WebP, pages of a TIFF, top-level images
  // of a HEIC; 1 for a JPEG.
  std::size_t image_count = 0;
  // The EXIF (JPEG) or TIFF orientation tag, 1 to 8. HEIF's rotation and
  // mirroring are no tag: libheif applies them while decoding, so 1 here.
  int orientation = 1;
};

std::expected<ImageInfo, ImageCodecError> read_image_info(std::string_view bytes);

// Whether image 0 comes out as stored, or turned the way the file says to show
// it (the orientation tag, or HEIF's transformations).
enum class Orientation { as_stored, applied };

// Image 0 with its samples as stored (palette and low bit depths expanded,
// 16-bit PNG kept; GIF, TIFF and WebP as 8-bit RGBA, HEIC as 8-bit RGB or RGBA)
// and its ICC profile. A GIF or WebP image is drawn on the file's canvas.
std::expected<image::RasterImage, ImageCodecError> decode_first_image(
    std::string_view bytes, Orientation orientation = Orientation::as_stored);

// One image, no other chunks than the colour space: iCCP with the image's
// profile, or sRGB when it has none.
std::expected<std::string, ImageCodecError> encode_png(const image::RasterImage& image, int zlib_level);

// encode_png(decode_first_image(bytes)), with the same result and the same
// refusals. A PNG stored without interlacing goes across row by row without
// the whole picture ever being held: a fresh picture's pages would cost more
// than decoding it.
std::expected<std::string, ImageCodecError> reencode_first_image_as_png(std::string_view bytes, int zlib_level);

// Baseline JPEG of an 8-bit gray or RGB image, without EXIF or other metadata.
std::expected<std::string, ImageCodecError> encode_jpeg(const image::RasterImage& image, int quality);

}  // namespace velmora::native::platform
