#include "screenshot/hdr/hdr_png.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <memory>

namespace velmora::native::screenshot::hdr {
namespace {

// libpng reports errors by longjmp; every object a jump could skip is built
// before the guarded calls, and only plain pointers change inside them.
void on_error(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void on_warning(png_structp, png_const_charp) {}

struct Reader {
  std::string_view bytes;
  std::size_t at = 0;
};

void read_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (length > r->bytes.size() - r->at) png_error(png, "truncated");
  std::memcpy(out, r->bytes.data() + r->at, length);
  r->at += length;
}

void write_bytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void flush_bytes(png_structp) {}

int read_cicp(png_structp png, png_unknown_chunkp chunk) {
  if (std::memcmp(chunk->name, "cICP", 4) != 0) return 0;
  auto* tags = static_cast<PngColorTags*>(png_get_user_chunk_ptr(png));
  if (chunk->size != 4) png_error(png, "bad cICP");
  tags->cicp = std::array<std::uint8_t, 4>{chunk->data[0], chunk->data[1], chunk->data[2], chunk->data[3]};
  return 1;
}

bool decode_into(std::string_view bytes, DecodedPng& out, std::vector<png_bytep>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  Reader reader{bytes, 0};
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, read_bytes);
  png_set_user_limits(png, kMaxHdrSide, kMaxHdrSide);
  png_set_read_user_chunk_fn(png, &out.tags, read_cicp);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, color = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &color, nullptr, nullptr, nullptr);
  out.size = {width, height};
  out.bit_depth = depth;
  out.has_color = (color & PNG_COLOR_MASK_COLOR) != 0;
  png_charp name = nullptr;
  png_bytep profile = nullptr;
  png_uint_32 profile_length = 0;
  int compression = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &profile_length) != 0)
    out.tags.icc_profile.assign(reinterpret_cast<const char*>(profile), profile_length);
  int intent = 0;
  out.tags.srgb = png_get_sRGB(png, info, &intent) != 0;
  double gamma = 0;
  if (png_get_gAMA(png, info, &gamma) != 0 && gamma > 0) out.tags.gamma = gamma;
  std::array<double, 8> c{};
  if (png_get_cHRM(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]) != 0) out.tags.chromaticities = c;

  // Everything becomes RGBA with 16 bits per component, in host byte order.
  png_set_expand(png);
  png_set_expand_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
  png_set_swap(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t{width} * 8) png_error(png, "unexpected layout");
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(out.rgba.data() + std::size_t{y} * width * 4);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// `next_row(y)` gives row y in the file's layout; it is called in order and
// only between libpng's calls, never while libpng could jump.
template <class NextRow, class Fill>
std::optional<std::string> encode(PixelSize size, int depth, NextRow&& next_row, Fill&& before_image) {
  std::string bytes;
  const std::size_t stride = std::size_t{size.width} * 4 * (depth / 8);
  // Room for the whole picture uncompressed: the file then never moves while
  // libpng appends to it. Pages are only touched as the file grows.
  bytes.reserve(stride * size.height + 4096);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (png == nullptr) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return std::nullopt;
  }
  png_set_write_fn(png, &bytes, write_bytes, flush_bytes);
  // A render must stay well under a second at 1080p: the fastest zlib level
  // and one filter cost some size and save most of the time. Run-length
  // matching suits filtered rows (flat areas become runs of zeros) and is
  // faster still than level 1's hash chains, at about the same size.
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, size.width, size.height, depth, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  before_image(png, info);
  if (depth == 16) png_set_swap(png);
  // libpng copies each row before transforming it, so a row is only read.
  for (std::uint32_t y = 0; y < size.height; ++y) png_write_row(png, next_row(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

template <class Fill>
std::optional<std::string> encode_stored(PixelSize size, int depth, const void* pixels, Fill&& before_image) {
  const std::size_t stride = std::size_t{size.width} * 4 * (depth / 8);
  const auto* first = static_cast<const png_byte*>(pixels);
  return encode(size, depth, [&](std::uint32_t y) { return first + std::size_t{y} * stride; },
                std::forward<Fill>(before_image));
}

template <class Component, class Row, class Fill>
std::optional<std::string> encode_rows(PixelSize size, const Row& row, Fill&& before_image) {
  // One row of storage, filled afresh for each row of the file.
  PixelBuffer<Component> line(std::size_t{size.width} * 4);
  return encode(size, 8 * sizeof(Component),
                [&](std::uint32_t y) {
                  row(y, line.data());
                  return reinterpret_cast<const png_byte*>(line.data());
                },
                std::forward<Fill>(before_image));
}

auto cicp_after_header(std::array<std::uint8_t, 4> cicp) {
  return [cicp](png_structp png, png_infop info) {
    png_write_info(png, info);
    // libpng has no call of its own for cICP; after the header and before the
    // image data is where the chunk belongs.
    static const png_byte kName[] = {'c', 'I', 'C', 'P', 0};
    png_write_chunk(png, kName, cicp.data(), cicp.size());
  };
}

auto icc_in_header(const std::string& name, std::string_view icc_profile) {
  return [&name, icc_profile](png_structp png, png_infop info) {
    png_set_iCCP(png, info, name.c_str(), PNG_COMPRESSION_TYPE_BASE,
                 reinterpret_cast<png_const_bytep>(icc_profile.data()), static_cast<png_uint_32>(icc_profile.size()));
    png_write_info(png, info);
  };
}

}  // namespace

bool decode_png_into(std::string_view bytes, DecodedPng& out) {
  // The size is taken from the header first so that the pixel buffer and the
  // row table exist before libpng can jump.
  auto size = dimensions(bytes);
  if (!size) return false;
  out.tags = {};
  out.rgba.resize(std::size_t{size->width} * size->height * 4);
  std::vector<png_bytep> rows(size->height);
  return decode_into(bytes, out, rows) && out.size == *size;
}

std::optional<DecodedPng> decode_png(std::string_view bytes) {
  DecodedPng out;
  if (!decode_png_into(bytes, out)) return std::nullopt;
  return out;
}

std::optional<std::string> encode_png16(PixelSize size, const PixelBuffer<std::uint16_t>& rgba,
                                        std::array<std::uint8_t, 4> cicp) {
  if (rgba.size() != std::size_t{size.width} * size.height * 4) return std::nullopt;
  return encode_stored(size, 16, rgba.data(), cicp_after_header(cicp));
}

std::optional<std::string> encode_png8(PixelSize size, const PixelBuffer<std::uint8_t>& rgba,
                                       std::string_view profile_name, std::string_view icc_profile) {
  if (rgba.size() != std::size_t{size.width} * size.height * 4) return std::nullopt;
  const std::string name(profile_name);
  return encode_stored(size, 8, rgba.data(), icc_in_header(name, icc_profile));
}

std::optional<std::string> encode_png16_rows(PixelSize size, const Png16Row& row, std::array<std::uint8_t, 4> cicp) {
  if (size.width == 0 || size.height == 0) return std::nullopt;
  return encode_rows<std::uint16_t>(size, row, cicp_after_header(cicp));
}

std::optional<std::string> encode_png8_rows(PixelSize size, const Png8Row& row, std::string_view profile_name,
                                            std::string_view icc_profile) {
  if (size.width == 0 || size.height == 0) return std::nullopt;
  const std::string name(profile_name);
  return encode_rows<std::uint8_t>(size, row, icc_in_header(name, icc_profile));
}

}  // namespace velmora::native::screenshot::hdr
