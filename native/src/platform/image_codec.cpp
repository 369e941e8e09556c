#include "platform/image_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <png.h>

#include "image/image_orientation.h"
#include "image/pixel_budget.h"
#include "platform/gif_image.h"
#include "platform/heif_image.h"
#include "platform/tiff_image.h"
#include "platform/webp_image.h"

namespace velmora::native::platform {
namespace {

using image::RasterImage;

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool starts_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// ---- PNG ------------------------------------------------------------------

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Walks the chunks before the first IDAT: the size from IHDR, the frame count
// from an APNG acTL. libpng reads each of these chunks into a buffer of the
// length it claims, and one past its own limit only earns a warning, so a chunk
// that claims more than the file holds fails here, before any decoder runs.
std::expected<ImageInfo, ImageCodecError> png_info(std::string_view bytes) {
  ImageInfo info{.format = ImageFormat::png, .image_count = 1};
  std::size_t at = kPngSignature.size();
  bool saw_header = false;
  while (at + 8 <= bytes.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const std::uint32_t length = be32(p);
    const std::string_view type = bytes.substr(at + 4, 4);
    if (type == "IDAT") break;
    if (bytes.size() - at < 12 || length > bytes.size() - at - 12) return std::unexpected(ImageCodecError::decodeFailed);
    const auto* data = p + 8;
    if (type == "IHDR" && length >= 8) {
      info.width = be32(data);
      info.height = be32(data + 4);
      saw_header = true;
    } else if (type == "acTL" && length >= 4) {
      info.image_count = be32(data);
    }
    at += 12 + std::size_t{length};
  }
  if (!saw_header || info.width == 0 || info.height == 0 || info.image_count == 0)
    return std::unexpected(ImageCodecError::decodeFailed);
  return info;
}

struct PngReader {
  std::string_view bytes;
  std::size_t at = 0;
};

void png_read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
  if (reader->bytes.size() - reader->at < length) png_error(png, "truncated");
  std::memcpy(out, reader->bytes.data() + reader->at, length);
  reader->at += length;
}

void png_quiet_warning(png_structp, png_const_charp) {}

struct PngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Reads the header and sets the transforms every reader of image 0 applies;
// `out` gets its shape and ICC profile, not its pixels. False when the size is
// past the pixel budget or libpng's rows would not be `out`'s rows. Call it
// only in a frame that has set the read struct's jump buffer, and keep objects
// with destructors out of it. libpng's own limits stay as they are (a million
// pixels a side, 8 MB for a chunk's content); ours is stricter on the size.
bool png_begin_read(PngRead& s, PngReader& reader, RasterImage& out) {
  png_set_read_fn(s.png, &reader, png_read_from_memory);
  png_read_info(s.png, s.info);
  if (!image::within_pixel_budget(png_get_image_width(s.png, s.info), png_get_image_height(s.png, s.info)))
    return false;
  const int color = png_get_color_type(s.png, s.info);
  const int depth = png_get_bit_depth(s.png, s.info);
  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s.png);
  if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
  if (png_get_valid(s.png, s.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(s.png);
  png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);

  out.width = png_get_image_width(s.png, s.info);
  out.height = png_get_image_height(s.png, s.info);
  out.channels = png_get_channels(s.png, s.info);
  out.bytes_per_sample = png_get_bit_depth(s.png, s.info) == 16 ? 2 : 1;
  if (out.row_bytes() != png_get_rowbytes(s.png, s.info)) return false;
  png_charp name;
  int compression;
  png_bytep profile;
  png_uint_32 profile_length;
  if (png_get_iCCP(s.png, s.info, &name, &compression, &profile, &profile_length) == PNG_INFO_iCCP)
    out.icc_profile.assign(reinterpret_cast<const char*>(profile), profile_length);
  return true;
}

// No object with a destructor may live in this frame: png_error longjmps out.
bool png_decode(PngRead& s, PngReader& reader, RasterImage& out, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  if (!png_begin_read(s, reader, out)) return false;
  const auto size = image::checked_image_bytes(out.width, out.height, out.pixel_bytes());
  if (!size) return false;
  out.pixels.resize(*size);
  rows.resize(out.height);
  for (std::uint32_t y = 0; y < out.height; ++y) rows[y] = out.pixels.data() + y * out.row_bytes();
  png_read_image(s.png, rows.data());
  return true;
}

std::expected<RasterImage, ImageCodecError> decode_png(std::string_view bytes) {
  if (!png_info(bytes)) return std::unexpected(ImageCodecError::decodeFailed);
  PngRead s;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, png_quiet_warning);
  if (!s.png) return std::unexpected(ImageCodecError::decodeFailed);
  s.info = png_create_info_struct(s.png);
  if (!s.info) return std::unexpected(ImageCodecError::decodeFailed);
  PngReader reader{bytes};
  RasterImage out;
  std::vector<png_bytep> rows;
  if (!png_decode(s, reader, out, rows)) return std::unexpected(ImageCodecError::decodeFailed);
  return out;
}

struct PngWrite {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWrite() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

void png_write_to_string(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  // An exception must not unwind through libpng's C frames.
  if (out->max_size() - out->size() < length) png_error(png, "too large");
  bool grown = true;
  try {
    out->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) png_error(png, "out of memory");
}

void png_no_flush(png_structp) {}

// Writes the signature and the header chunks of a PNG of `shape`'s size and
// samples (its pixels are not read). The same rule as png_begin_read.
void png_begin_write(PngWrite& s, const RasterImage& shape, int level, std::string& out) {
  static constexpr int kColor[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                   PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_write_fn(s.png, &out, png_write_to_string, png_no_flush);
  png_set_compression_level(s.png, level);
  // At the fastest level the adaptive filter search costs more than it saves.
  if (level <= 1) png_set_filter(s.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(s.png, s.info, shape.width, shape.height, shape.bytes_per_sample * 8, kColor[shape.channels],
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!shape.icc_profile.empty()) {
    png_set_iCCP(s.png, s.info, "icc", PNG_COMPRESSION_TYPE_BASE,
                 reinterpret_cast<png_const_bytep>(shape.icc_profile.data()),
                 static_cast<png_uint_32>(shape.icc_profile.size()));
  } else {
    png_set_sRGB(s.png, s.info, PNG_sRGB_INTENT_PERCEPTUAL);
  }
  png_write_info(s.png, s.info);
}

bool png_encode(PngWrite& s, const RasterImage& image, int level, std::string& out, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_begin_write(s, image, level, out);
  rows.resize(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y)
    rows[y] = const_cast<png_bytep>(image.pixels.data() + y * image.row_bytes());
  png_write_image(s.png, rows.data());
  png_write_end(s.png, nullptr);
  return true;
}

// A non-interlaced PNG's image 0 into a new PNG one row at a time, each row
// written as soon as it is read, so the whole picture is never in memory.
// Both structs' jump buffers point here; `row` is the caller's, as nothing
// with a destructor may live in this frame.
bool png_transcode(PngRead& r, PngReader& reader, PngWrite& w, int level, std::string& out, RasterImage& shape,
                   std::vector<png_byte>& row) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  if (setjmp(png_jmpbuf(w.png))) return false;
  if (!png_begin_read(r, reader, shape) || png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE) return false;
  row.resize(shape.row_bytes());
  // Screen content compresses to well under a byte a pixel; one allocation
  // then holds the whole file.
  out.reserve(std::size_t(shape.width) * shape.height);
  png_begin_write(w, shape, level, out);
  for (std::uint32_t y = 0; y < shape.height; ++y) {
    png_read_row(r.png, row.data(), nullptr);
    png_write_row(w.png, row.data());
  }
  png_write_end(w.png, nullptr);
  return true;
}

// True for a PNG whose header says its rows are stored in order (the first
// chunk is IHDR, its interlace method byte 0).
bool png_without_interlace(std::string_view bytes) {
  constexpr std::size_t kInterlaceByte = 8 + 8 + 12;
  return bytes.size() > kInterlaceByte && bytes.substr(12, 4) == "IHDR" && bytes[kInterlaceByte] == 0;
}

// ---- JPEG -----------------------------------------------------------------

struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void jpeg_error_exit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1); }
void jpeg_quiet(j_common_ptr, int) {}

struct JpegRead {
  jpeg_decompress_struct cinfo{};
  JpegErrorManager errors{};
  bool created = false;
  ~JpegRead() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

bool jpeg_decode(JpegRead& s, std::string_view bytes, RasterImage& out, ImageInfo* header_only) {
  s.cinfo.err = jpeg_std_error(&s.errors.base);
  s.errors.base.error_exit = jpeg_error_exit;
  s.errors.base.emit_message = jpeg_quiet;
  if (setjmp(s.errors.jump)) return false;
  jpeg_create_decompress(&s.cinfo);
  s.created = true;
  jpeg_mem_src(&s.cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_save_markers(&s.cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&s.cinfo, TRUE);
  if (header_only) {
    header_only->width = s.cinfo.image_width;
    header_only->height = s.cinfo.image_height;
    return true;
  }
  // Before the decompressor sets up its buffers, a progressive image's
  // whole-picture coefficients among them.
  if (!image::within_pixel_budget(s.cinfo.image_width, s.cinfo.image_height)) return false;
  const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
  const bool gray = s.cinfo.jpeg_color_space == JCS_GRAYSCALE;
  s.cinfo.out_color_space = cmyk ? JCS_CMYK : gray ? JCS_GRAYSCALE : JCS_RGB;
  JOCTET* profile = nullptr;
  unsigned int profile_length = 0;
  if (jpeg_read_icc_profile(&s.cinfo, &profile, &profile_length)) {
    out.icc_profile.assign(reinterpret_cast<const char*>(profile), profile_length);
    std::free(profile);
  }
  jpeg_start_decompress(&s.cinfo);
  out.width = s.cinfo.output_width;
  out.height = s.cinfo.output_height;
  out.channels = static_cast<std::uint8_t>(s.cinfo.output_components);
  out.bytes_per_sample = 1;
  const auto size = image::checked_image_bytes(out.width, out.height, out.pixel_bytes());
  if (!size) return false;
  out.pixels.resize(*size);
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    JSAMPROW row = out.pixels.data() + std::size_t{s.cinfo.output_scanline} * out.row_bytes();
    jpeg_read_scanlines(&s.cinfo, &row, 1);
  }
  jpeg_finish_decompress(&s.cinfo);
  return true;
}

// Adobe writes CMYK inverted; the result is plain RGB without the CMYK profile,
// which would no longer describe the pixels.
void cmyk_to_rgb(RasterImage& image) {
  std::vector<std::uint8_t> rgb(std::size_t{3} * image.width * image.height);
  for (std::size_t i = 0, n = std::size_t{image.width} * image.height; i < n; ++i) {
    const unsigned k = image.pixels[i * 4 + 3];
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = static_cast<std::uint8_t>(image.pixels[i * 4 + c] * k / 255);
  }
  image.pixels = std::move(rgb);
  image.channels = 3;
  image.icc_profile.clear();
}

int jpeg_orientation(std::string_view bytes) {
  std::unique_ptr<ExifData, void (*)(ExifData*)> exif(
      exif_data_new_from_data(reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<unsigned int>(std::min<std::size_t>(bytes.size(), 0xFFFFFFFFu))),
      exif_data_unref);
  if (!exif) return 1;
  ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->size < 2) return 1;
  const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif.get()));
  return value >= 1 && value <= 8 ? value : 1;
}

struct JpegWrite {
  jpeg_compress_struct cinfo{};
  JpegErrorManager errors{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  bool created = false;
  ~JpegWrite() {
    if (created) jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
};

bool jpeg_encode(JpegWrite& s, const RasterImage& image, int quality) {
  s.cinfo.err = jpeg_std_error(&s.errors.base);
  s.errors.base.error_exit = jpeg_error_exit;
  s.errors.base.emit_message = jpeg_quiet;
  if (setjmp(s.errors.jump)) return false;
  jpeg_create_compress(&s.cinfo);
  s.created = true;
  jpeg_mem_dest(&s.cinfo, &s.buffer, &s.size);
  s.cinfo.image_width = image.width;
  s.cinfo.image_height = image.height;
  s.cinfo.input_components = image.channels;
  s.cinfo.in_color_space = image.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&s.cinfo);
  jpeg_set_quality(&s.cinfo, quality, TRUE);
  jpeg_start_compress(&s.cinfo, TRUE);
  while (s.cinfo.next_scanline < s.cinfo.image_height) {
    auto row = const_cast<JSAMPROW>(image.pixels.data() + std::size_t{s.cinfo.next_scanline} * image.row_bytes());
    jpeg_write_scanlines(&s.cinfo, &row, 1);
  }
  jpeg_finish_compress(&s.cinfo);
  return true;
}

}  // namespace

ImageFormat sniff_image_format(std::string_view bytes) {
  if (starts_with(bytes, kPngSignature)) return ImageFormat::png;
  if (starts_with(bytes, "\xFF\xD8\xFF")) return ImageFormat::jpeg;
  if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return ImageFormat::gif;
  if (starts_with(bytes, std::string_view("II*\0", 4)) || starts_with(bytes, std::string_view("MM\0*", 4)))
    return ImageFormat::tiff;
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return ImageFormat::webp;
  if (bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp") {
    const std::string_view brand = bytes.substr(8, 4);
    if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1" || brand == "heim" ||
        brand == "heis")
      return ImageFormat::heic;
  }
  return ImageFormat::unknown;
}

std::expected<ImageInfo, ImageCodecError> read_image_info(std::string_view bytes) {
  switch (sniff_image_format(bytes)) {
    case ImageFormat::png: return png_info(bytes);
    case ImageFormat::jpeg: {
      JpegRead s;
      ImageInfo info{.format = ImageFormat::jpeg, .image_count = 1};
      RasterImage unused;
      if (!jpeg_decode(s, bytes, unused, &info)) return std::unexpected(ImageCodecError::decodeFailed);
      info.orientation = jpeg_orientation(bytes);
      return info;
    }
    case ImageFormat::gif: return gif_info(bytes);
    case ImageFormat::tiff: return tiff_info(bytes);
    case ImageFormat::webp: return webp_info(bytes);
    case ImageFormat::heic: return heif_info(bytes);
    case ImageFormat::unknown: break;
  }
  return std::unexpected(ImageCodecError::unsupportedFormat);
}

namespace {

std::expected<RasterImage, ImageCodecError> decode_as_stored(std::string_view bytes) {
  switch (sniff_image_format(bytes)) {
    case ImageFormat::png: return decode_png(bytes);
    case ImageFormat::jpeg: {
      JpegRead s;
      RasterImage out;
      if (!jpeg_decode(s, bytes, out, nullptr)) return std::unexpected(ImageCodecError::decodeFailed);
      if (out.channels == 4) cmyk_to_rgb(out);
      return out;
    }
    case ImageFormat::gif: return decode_gif(bytes);
    case ImageFormat::tiff: return decode_tiff(bytes);
    case ImageFormat::webp: return decode_webp(bytes);
    case ImageFormat::heic: return decode_heif(bytes, Orientation::as_stored);
    case ImageFormat::unknown: break;
  }
  return std::unexpected(ImageCodecError::unsupportedFormat);
}

}  // namespace

std::expected<RasterImage, ImageCodecError> decode_first_image(std::string_view bytes, Orientation orientation) {
  try {
    if (orientation == Orientation::as_stored) return decode_as_stored(bytes);
    if (sniff_image_format(bytes) == ImageFormat::heic) return decode_heif(bytes, Orientation::applied);
    auto info = read_image_info(bytes);
    if (!info) return std::unexpected(info.error());
    auto image = decode_as_stored(bytes);
    if (!image || info->orientation == 1) return image;
    return image::apply_orientation(*image, info->orientation);
  } catch (const std::exception&) {
    // Memory ran out, or a size a library computed was refused by a container:
    // the image is not decodable here, which is no reason to end the program.
    return std::unexpected(ImageCodecError::decodeFailed);
  }
}

std::expected<std::string, ImageCodecError> encode_png(const RasterImage& image, int zlib_level) {
  if (image.channels < 1 || image.channels > 4 || image.width == 0 || image.height == 0)
    return std::unexpected(ImageCodecError::encodeFailed);
  PngWrite s;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, png_quiet_warning);
  if (!s.png) return std::unexpected(ImageCodecError::encodeFailed);
  s.info = png_create_info_struct(s.png);
  if (!s.info) return std::unexpected(ImageCodecError::encodeFailed);
  std::string out;
  std::vector<png_bytep> rows;
  try {
    // Screen content compresses to well under a byte a pixel; one allocation
    // then holds the whole file.
    out.reserve(std::size_t(image.width) * image.height);
    if (!png_encode(s, image, zlib_level, out, rows)) return std::unexpected(ImageCodecError::encodeFailed);
  } catch (const std::exception&) {
    return std::unexpected(ImageCodecError::encodeFailed);
  }
  return out;
}

std::expected<std::string, ImageCodecError> reencode_first_image_as_png(std::string_view bytes, int zlib_level) {
  if (sniff_image_format(bytes) != ImageFormat::png || !png_without_interlace(bytes)) {
    auto image = decode_first_image(bytes);
    if (!image) return std::unexpected(image.error());
    return encode_png(*image, zlib_level);
  }
  if (!png_info(bytes)) return std::unexpected(ImageCodecError::decodeFailed);
  PngRead r;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, png_quiet_warning);
  if (!r.png || !(r.info = png_create_info_struct(r.png))) return std::unexpected(ImageCodecError::decodeFailed);
  PngWrite w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, png_quiet_warning);
  if (!w.png || !(w.info = png_create_info_struct(w.png))) return std::unexpected(ImageCodecError::encodeFailed);
  PngReader reader{bytes};
  RasterImage shape;
  std::vector<png_byte> row;
  std::string out;
  try {
    if (!png_transcode(r, reader, w, zlib_level, out, shape, row))
      return std::unexpected(ImageCodecError::decodeFailed);
  } catch (const std::exception&) {
    return std::unexpected(ImageCodecError::decodeFailed);
  }
  return out;
}

std::expected<std::string, ImageCodecError> encode_jpeg(const RasterImage& image, int quality) {
  if ((image.channels != 1 && image.channels != 3) || image.bytes_per_sample != 1 || image.width == 0 ||
      image.height == 0)
    return std::unexpected(ImageCodecError::encodeFailed);
  JpegWrite s;
  if (!jpeg_encode(s, image, quality)) return std::unexpected(ImageCodecError::encodeFailed);
  return std::string(reinterpret_cast<const char*>(s.buffer), s.size);
}

}  // namespace velmora::native::platform
