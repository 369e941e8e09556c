/*
 * Finds the embedded PNG of the requested size and decodes it with libpng's simplified API,
 * answering any failure with an empty vector.
 */
#include "shell/app_icon/app_icon.h"

#include <png.h>

namespace velmora::shell::app_icon {

std::vector<std::uint8_t> rgba(int size) {
  for (const IconPng& png : embedded_pngs()) {
    if (png.size != size) continue;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.bytes.data(), png.bytes.size()) == 0) return {};
    image.format = PNG_FORMAT_RGBA;
    if (image.width != static_cast<png_uint_32>(size) || image.height != static_cast<png_uint_32>(size)) {
      png_image_free(&image);
      return {};
    }
    // The buffer size depends on image.format, so the format must be set before this line.
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    bool read = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    if (!read) return {};
    return pixels;
  }
  return {};
}

}  // namespace velmora::shell::app_icon
