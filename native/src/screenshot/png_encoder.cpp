#include "screenshot/png_encoder.h"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::native::screenshot {
namespace {

// A PNG dimension is at most 2^31 - 1.
constexpr std::int64_t kMaxSide = 0x7FFFFFFF;
constexpr std::size_t kMaxChunk = 0x7FFFFFFF;

struct FreeCompressor {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

void put32(char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(v >> (24 - 8 * i) & 0xFF);
}

// Appends a chunk's length and name, and returns where its name starts (the
// CRC covers the name and the data).
std::size_t open_chunk(std::string& out, std::string_view name, std::size_t length) {
  const std::size_t at = out.size();
  out.resize(at + 4);
  put32(out.data() + at, static_cast<std::uint32_t>(length));
  out += name;
  return at + 4;
}

void close_chunk(std::string& out, std::size_t name_at) {
  const std::uint32_t crc = libdeflate_crc32(0, out.data() + name_at, out.size() - name_at);
  const std::size_t at = out.size();
  out.resize(at + 4);
  put32(out.data() + at, crc);
}

// One row as PNG samples: the server's blue, green, red (and alpha) reordered
// to red, green, blue (and alpha).
void to_samples(const std::uint8_t* bgra, std::int64_t width, bool alpha, std::uint8_t* out) {
  if (alpha) {
    for (std::int64_t x = 0; x < width; ++x, bgra += 4, out += 4) {
      out[0] = bgra[2];
      out[1] = bgra[1];
      out[2] = bgra[0];
      out[3] = bgra[3];
    }
  } else {
    for (std::int64_t x = 0; x < width; ++x, bgra += 4, out += 3) {
      out[0] = bgra[2];
      out[1] = bgra[1];
      out[2] = bgra[0];
    }
  }
}

std::uint8_t paeth_predictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return static_cast<std::uint8_t>((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
}

// Blocks of a fixed length over pointers that cannot alias: the shape the
// optimiser vectorises at -O2, where it leaves loops of unknown length
// scalar. Vectorised, the filter costs a fifth of the deflate after it.
void paeth(const std::uint8_t* __restrict row, const std::uint8_t* __restrict left, const std::uint8_t* __restrict above,
           const std::uint8_t* __restrict above_left, std::size_t bytes, std::uint8_t* __restrict out) {
  constexpr std::size_t kBlock = 32;
  std::size_t i = 0;
  for (; i + kBlock <= bytes; i += kBlock)
    for (std::size_t k = i; k < i + kBlock; ++k)
      out[k] = static_cast<std::uint8_t>(row[k] - paeth_predictor(left[k], above[k], above_left[k]));
  for (; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(row[i] - paeth_predictor(left[i], above[i], above_left[i]));
}

// Each filtered byte depends only on unfiltered ones (this row's and the one
// above), so every loop is free of carried dependencies and vectorises.
void filter_row(PngCompression::Filter filter, const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                std::size_t bpp, std::uint8_t* out) {
  using Filter = PngCompression::Filter;
  switch (filter) {
    case Filter::none:
      out[0] = 0;
      std::memcpy(out + 1, row, bytes);
      return;
    case Filter::sub:
      out[0] = 1;
      std::memcpy(out + 1, row, bpp);
      for (std::size_t i = bpp; i < bytes; ++i) out[1 + i] = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
      return;
    case Filter::up:
      out[0] = 2;
      for (std::size_t i = 0; i < bytes; ++i) out[1 + i] = static_cast<std::uint8_t>(row[i] - above[i]);
      return;
    case Filter::paeth:
      out[0] = 4;
      // With nothing to the left, the predictor is the byte above.
      for (std::size_t i = 0; i < bpp; ++i) out[1 + i] = static_cast<std::uint8_t>(row[i] - above[i]);
      paeth(row + bpp, row, above + bpp, above, bytes - bpp, out + 1 + bpp);
      return;
  }
}

}  // namespace

std::optional<std::string> encode_png(const ScreenImage& image, PngCompression compression) {
  if (image.width <= 0 || image.height <= 0 || image.width > kMaxSide || image.height > kMaxSide ||
      image.stride < image.width * 4 ||
      image.pixel_bytes() < static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(image.height))
    return std::nullopt;
  std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(libdeflate_alloc_compressor(compression.level));
  if (!compressor) return std::nullopt;

  // Filtered rows, each after its filter-type byte, deflated in one call:
  // libdeflate compresses a whole buffer far faster than zlib streams it.
  const std::size_t bpp = image.has_alpha ? 4 : 3;
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * bpp;
  const std::size_t filtered_bytes = (row_bytes + 1) * static_cast<std::size_t>(image.height);
  // Every byte is written before it is read: nothing is cleared first.
  const auto filtered = std::make_unique_for_overwrite<std::uint8_t[]>(filtered_bytes);
  std::vector<std::uint8_t> rows(2 * row_bytes, 0);  // this row's samples and the one above's, zero above the first
  std::uint8_t* row = rows.data();
  std::uint8_t* above = rows.data() + row_bytes;
  for (std::int64_t y = 0; y < image.height; ++y) {
    to_samples(image.pixels() + y * image.stride, image.width, image.has_alpha, row);
    filter_row(compression.filter, row, above, row_bytes, bpp, filtered.get() + static_cast<std::size_t>(y) * (row_bytes + 1));
    std::swap(row, above);
  }

  static constexpr std::string_view kSignature{"\x89PNG\r\n\x1a\n", 8};
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filtered_bytes);
  std::string out;
  out.reserve(kSignature.size() + 25 + 12 + bound + 12);
  out += kSignature;

  std::size_t name_at = open_chunk(out, "IHDR", 13);
  const std::size_t header = out.size();
  out.resize(header + 13);
  put32(out.data() + header, static_cast<std::uint32_t>(image.width));
  put32(out.data() + header + 4, static_cast<std::uint32_t>(image.height));
  out[header + 8] = 8;                                         // bits per sample
  out[header + 9] = image.has_alpha ? 6 : 2;                   // colour type: RGBA or RGB
  out[header + 10] = out[header + 11] = out[header + 12] = 0;  // deflate, the five filters, no interlace
  close_chunk(out, name_at);

  // The zlib stream is written straight into its chunk. One chunk holds at
  // most 2^31 - 1 bytes, several times what the pixel budget lets a capture reach.
  name_at = open_chunk(out, "IDAT", 0);
  const std::size_t data_at = out.size();
  out.resize_and_overwrite(data_at + bound, [&](char* data, std::size_t) {
    return data_at + libdeflate_zlib_compress(compressor.get(), filtered.get(), filtered_bytes, data + data_at, bound);
  });
  const std::size_t deflated = out.size() - data_at;
  if (deflated == 0 || deflated > kMaxChunk) return std::nullopt;
  put32(out.data() + name_at - 4, static_cast<std::uint32_t>(deflated));
  close_chunk(out, name_at);

  name_at = open_chunk(out, "IEND", 0);
  close_chunk(out, name_at);
  return out;
}

}  // namespace velmora::native::screenshot
