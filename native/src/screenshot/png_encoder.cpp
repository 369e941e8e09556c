#include "screenshot/png_encoder.h"

#include <png.h>

#include <csetjmp>
#include <memory>

namespace velmora::native::screenshot {
namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp) {}

struct WriteStruct {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteStruct() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// Everything with a destructor lives in the caller: libpng reports errors by
// longjmp back to here, which would skip them.
bool write_rows(WriteStruct& w, const ScreenImage& image, PngCompression compression, std::string& out) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_set_write_fn(w.png, &out, append, no_flush);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               image.has_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(w.png, compression.zlib_level);
  using Filter = PngCompression::Filter;
  if (compression.filter == Filter::none) png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  if (compression.filter == Filter::paeth) png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
  png_write_info(w.png, w.info);
  png_set_bgr(w.png);
  if (!image.has_alpha) png_set_filler(w.png, 0, PNG_FILLER_AFTER);
  for (std::int64_t y = 0; y < image.height; ++y)
    png_write_row(w.png, const_cast<png_bytep>(image.pixels() + y * image.stride));
  png_write_end(w.png, nullptr);
  return true;
}

}  // namespace

std::optional<std::string> encode_png(const ScreenImage& image, PngCompression compression) {
  if (image.width <= 0 || image.height <= 0 || image.width > PNG_UINT_31_MAX || image.height > PNG_UINT_31_MAX ||
      image.stride < image.width * 4 ||
      image.pixel_bytes() < static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(image.height))
    return std::nullopt;
  WriteStruct w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!w.png) return std::nullopt;
  w.info = png_create_info_struct(w.png);
  if (!w.info) return std::nullopt;
  std::string out;
  out.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  if (!write_rows(w, image, compression, out)) return std::nullopt;
  return out;
}

}  // namespace velmora::native::screenshot
