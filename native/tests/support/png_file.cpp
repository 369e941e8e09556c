/*
 * Decodes a PNG with libpng's simplified API in two steps: the header gives the size of the
 * buffer, then the pixels are converted into it as RGBA.
 */
#include "support/png_file.h"

#include <png.h>

namespace velmora::native::testing {

std::optional<DecodedPng> read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  DecodedPng decoded{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  // A row stride of 0 means rows without padding, which rgb() relies on.
  if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return decoded;
}

}  // namespace velmora::native::testing
