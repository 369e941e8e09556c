#include "screenshot/hdr/hdr_png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <string_view>

#include "screenshot/hdr/pool_workers.h"

namespace velmora::native::screenshot::hdr {
namespace {

// libpng reports errors by longjmp; every object a jump could skip is built
// before the guarded calls, and only plain pointers change inside them.
void on_error(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void on_warning(png_structp, png_const_charp) {}

// Rows decoded between two reports of progress.
constexpr png_uint_32 kProgressRows = 8;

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
  static_cast<FileBytes*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void flush_bytes(png_structp) {}

int read_cicp(png_structp png, png_unknown_chunkp chunk) {
  if (std::memcmp(chunk->name, "cICP", 4) != 0) return 0;
  auto* tags = static_cast<PngColorTags*>(png_get_user_chunk_ptr(png));
  if (chunk->size != 4) png_error(png, "bad cICP");
  tags->cicp = std::array<std::uint8_t, 4>{chunk->data[0], chunk->data[1], chunk->data[2], chunk->data[3]};
  return 1;
}

// With no `rows`, only the header and the chunks before the image data are read.
bool decode_into(std::string_view bytes, DecodedPng& out, std::vector<png_bytep>* rows, DecodeProgress* progress) {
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
  if (rows == nullptr) {
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }

  // Everything becomes RGBA with 16 bits per component, in host byte order.
  png_set_expand(png);
  png_set_expand_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
  png_set_swap(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t{width} * 8) png_error(png, "unexpected layout");
  for (png_uint_32 y = 0; y < height; ++y)
    (*rows)[y] = reinterpret_cast<png_bytep>(out.rgba.data() + std::size_t{y} * width * 4);
  if (progress) progress->header_read();
  if (passes > 1 || progress == nullptr) {
    // An interlaced picture's rows are only final after its last pass.
    png_read_image(png, rows->data());
  } else {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, (*rows)[y], nullptr);
      if ((y + 1) % kProgressRows == 0) progress->rows_final(y + 1);
    }
  }
  if (progress) progress->rows_final(height);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Rows are filtered and compressed in segments of a fixed height, each its own
// raw deflate stream ended on a byte boundary, so that segments can be made on
// several threads and joined into one zlib stream. Back-references never
// reach into an earlier segment, which costs nothing with run-length matching
// (its matches are one pixel back). The segment height, not the number of
// threads, decides where streams end, so a picture always gives the same file.
constexpr std::uint32_t kSegmentRows = 16;

struct Segment {
  std::size_t store = 0;    // which of the compressing threads' storage holds its deflate data
  std::size_t offset = 0;   // where there
  std::size_t size = 0;     // its deflate data's length
  std::uint32_t crc = 0;    // the CRC-32 of its deflate data
  std::uint32_t adler = 1;  // of the filtered rows
  std::size_t length = 0;   // of the filtered rows
  bool made = false;
};

// Each compressing thread appends its segments to storage of its own, room
// for the whole image reserved up front: only what is written is ever touched,
// and nothing is copied until the file is put together.
struct Segments {
  std::vector<Segment> list;
  std::vector<FileBytes> stores;
  std::string_view data(const Segment& s) const { return std::string_view(stores[s.store]).substr(s.offset, s.size); }
};

struct Deflater {
  z_stream z{};
  bool ready = false;
  Deflater() {
    // A render must stay well under a second at 1080p: the fastest zlib level
    // and one filter cost some size and save most of the time. Run-length
    // matching suits filtered rows (flat areas become runs of zeros) and is
    // faster still than level 1's hash chains, at about the same size.
    ready = deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE) == Z_OK;
  }
  ~Deflater() {
    if (ready) deflateEnd(&z);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Appends the raw deflate stream of `data` to `out`.
  bool compress(const std::uint8_t* data, std::size_t length, bool last, FileBytes& out) {
    if (deflateReset(&z) != Z_OK) return false;
    const std::size_t start = out.size();
    grow(out, start + deflateBound(&z, length) + 64);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(length);
    std::size_t written = start;
    for (;;) {
      z.next_out = reinterpret_cast<Bytef*>(out.data() + written);
      z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - written, UINT32_MAX));
      const uInt room = z.avail_out;
      const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
      written += room - z.avail_out;
      if (status == Z_STREAM_ERROR || (status == Z_BUF_ERROR && z.avail_out > 0)) return false;
      if (last ? status == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0)) break;
      grow(out, out.size() * 2);
    }
    out.resize(written);
    return true;
  }
  // Room for `size` bytes, left as they are: deflate writes them all before they are read.
  static void grow(FileBytes& out, std::size_t size) {
    out.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
  }
};

// The sub filter: each byte less the one a pixel before it, after the filter-type byte.
void sub_filter(const std::uint8_t* raw, std::size_t stride, std::size_t pixel_bytes, std::uint8_t* out) {
  out[0] = PNG_FILTER_VALUE_SUB;
  std::memcpy(out + 1, raw, pixel_bytes);
  for (std::size_t i = pixel_bytes; i < stride; ++i) out[1 + i] = static_cast<std::uint8_t>(raw[i] - raw[i - pixel_bytes]);
}

template <class Component, class Row>
bool compress_segments(PixelSize size, const Row& row, image::BandPool* pool, Segments& segments) {
  constexpr std::size_t kPixelBytes = 4 * sizeof(Component);
  const std::size_t stride = std::size_t{size.width} * kPixelBytes;
  const std::uint32_t count = (size.height + kSegmentRows - 1) / kSegmentRows;
  segments.list.resize(count);
  segments.stores.resize(pool ? pool->threads() : 1);
  // Each thread takes the next segment not yet taken, so that segments are
  // made in the order of their rows: a `row` that waits for its picture to be
  // decoded then waits for the rows decoded next.
  std::atomic<std::uint32_t> next{0};
  std::atomic<std::size_t> next_store{0};
  on_pool_threads(pool, size.height, [&] {
    const std::size_t store = next_store++;
    Deflater deflater;
    if (!deflater.ready || store >= segments.stores.size()) return;
    FileBytes& out = segments.stores[store];
    out.reserve(deflateBound(&deflater.z, (stride + 1) * size.height) + std::size_t{count} * 64);
    PixelBuffer<Component> line(std::size_t{size.width} * 4);
    PixelBuffer<std::uint8_t> raw(stride);
    PixelBuffer<std::uint8_t> filtered(kSegmentRows * (stride + 1));
    for (std::uint32_t s = next++; s < count; s = next++) {
      const std::uint32_t top = s * kSegmentRows, bottom = std::min(size.height, top + kSegmentRows);
      std::uint8_t* to = filtered.data();
      for (std::uint32_t y = top; y < bottom; ++y, to += stride + 1) {
        row(y, line.data());
        if constexpr (sizeof(Component) == 2) {
          for (std::size_t i = 0; i < line.size(); ++i) {  // PNG stores 16-bit samples big-endian
            raw[2 * i] = static_cast<std::uint8_t>(line[i] >> 8);
            raw[2 * i + 1] = static_cast<std::uint8_t>(line[i] & 0xFF);
          }
          sub_filter(raw.data(), stride, kPixelBytes, to);
        } else {
          sub_filter(line.data(), stride, kPixelBytes, to);
        }
      }
      Segment& segment = segments.list[s];
      segment.length = static_cast<std::size_t>(to - filtered.data());
      segment.adler = static_cast<std::uint32_t>(adler32(1, filtered.data(), static_cast<uInt>(segment.length)));
      segment.store = store;
      segment.offset = out.size();
      segment.made = deflater.compress(filtered.data(), segment.length, s + 1 == count, out);
      segment.size = out.size() - segment.offset;
      segment.crc = static_cast<std::uint32_t>(
          crc32(0, reinterpret_cast<const Bytef*>(out.data() + segment.offset), static_cast<uInt>(segment.size)));
    }
  });
  return std::all_of(segments.list.begin(), segments.list.end(), [](const Segment& s) { return s.made; });
}

void put32(FileBytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift & 0xFF);
}

// The file around compressed segments: libpng writes the header and the
// chunks before the image data, and the segments, joined into one zlib
// stream, become one IDAT chunk each, framed here so that their CRCs combine
// the ones made beside the data. `before_image(png, info)` writes the header.
template <class Fill>
std::optional<FileBytes> encode_segments(PixelSize size, int depth, const Segments& segments, Fill&& before_image) {
  // The zlib wrapper: deflate with a 32 KiB window at the fastest level, and
  // at the end the Adler-32 of all filtered rows, combined from the segments'.
  std::uint32_t adler = 1;
  std::size_t total = 0;
  for (const auto& s : segments.list) {
    adler = static_cast<std::uint32_t>(adler32_combine(adler, s.adler, static_cast<z_off_t>(s.length)));
    total += s.size + 12;
  }
  static constexpr std::string_view kZlibHeader{"\x78\x01", 2};
  std::array<char, 4> trailer{};
  for (std::size_t i = 0; i < 4; ++i) trailer[i] = static_cast<char>(adler >> (24 - 8 * i) & 0xFF);
  const std::string_view adler_bytes(trailer.data(), trailer.size());

  FileBytes bytes;
  bytes.reserve(total + 4096);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (png == nullptr) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return std::nullopt;
  }
  png_set_write_fn(png, &bytes, write_bytes, flush_bytes);
  png_set_IHDR(png, info, size.width, size.height, depth, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  before_image(png, info);
  static constexpr std::string_view kIdat{"IDAT"};
  // zlib answers a null buffer with the initial CRC, so an empty piece is skipped.
  auto crc_of = [](std::uint32_t crc, std::string_view piece) {
    if (piece.empty()) return crc;
    return static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size())));
  };
  for (std::size_t i = 0; i < segments.list.size(); ++i) {
    const Segment& s = segments.list[i];
    const std::string_view head = i == 0 ? kZlibHeader : std::string_view();
    const std::string_view tail = i + 1 == segments.list.size() ? adler_bytes : std::string_view();
    put32(bytes, static_cast<std::uint32_t>(head.size() + s.size + tail.size()));
    bytes += kIdat;
    bytes += head;
    bytes += segments.data(s);
    bytes += tail;
    std::uint32_t crc = crc_of(crc_of(0, kIdat), head);
    crc = static_cast<std::uint32_t>(crc32_combine(crc, s.crc, static_cast<z_off_t>(s.size)));
    put32(bytes, crc_of(crc, tail));
  }
  static const png_byte kIend[] = {'I', 'E', 'N', 'D', 0};
  png_write_chunk(png, kIend, nullptr, 0);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

template <class Component, class Row, class Fill>
std::optional<FileBytes> encode_rows(PixelSize size, const Row& row, image::BandPool* pool, Fill&& before_image) {
  Segments segments;
  if (!compress_segments<Component>(size, row, pool, segments)) return std::nullopt;
  return encode_segments(size, 8 * sizeof(Component), segments, std::forward<Fill>(before_image));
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

bool decode_png_into(std::string_view bytes, DecodedPng& out, DecodeProgress* progress) {
  // The size is taken from the header first so that the pixel buffer and the
  // row table exist before libpng can jump.
  auto size = dimensions(bytes);
  const bool decoded = [&] {
    if (!size) return false;
    out.tags = {};
    out.rgba.resize(std::size_t{size->width} * size->height * 4);
    std::vector<png_bytep> rows(size->height);
    return decode_into(bytes, out, &rows, progress) && out.size == *size;
  }();
  if (progress) progress->finished(decoded);
  return decoded;
}

bool decode_png_header(std::string_view bytes, DecodedPng& out) {
  auto size = dimensions(bytes);
  if (!size) return false;
  out.tags = {};
  return decode_into(bytes, out, nullptr, nullptr) && out.size == *size;
}

std::optional<DecodedPng> decode_png(std::string_view bytes) {
  DecodedPng out;
  if (!decode_png_into(bytes, out)) return std::nullopt;
  return out;
}

std::optional<FileBytes> encode_png16_rows(PixelSize size, const Png16Row& row, std::array<std::uint8_t, 4> cicp,
                                           image::BandPool* pool) {
  if (size.width == 0 || size.height == 0) return std::nullopt;
  return encode_rows<std::uint16_t>(size, row, pool, cicp_after_header(cicp));
}

std::optional<FileBytes> encode_png8_rows(PixelSize size, const Png8Row& row, std::string_view profile_name,
                                          std::string_view icc_profile, image::BandPool* pool) {
  if (size.width == 0 || size.height == 0) return std::nullopt;
  const std::string name(profile_name);
  return encode_rows<std::uint8_t>(size, row, pool, icc_in_header(name, icc_profile));
}

}  // namespace velmora::native::screenshot::hdr
