#pragma once
// PNG reading and writing for HDR renders, with libpng: 16-bit reads of any
// PNG together with what it says about its colours, 16-bit writes tagged with a
// cICP chunk, and 8-bit writes with an embedded ICC profile.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/band_pool.h"
#include "screenshot/hdr/decode_progress.h"
#include "screenshot/hdr/hdr_folder.h"
#include "screenshot/hdr/pixel_buffer.h"

namespace velmora::native::screenshot::hdr {

// What a PNG says about its colours, most specific first.
struct PngColorTags {
  std::string icc_profile;         // iCCP, decompressed
  bool srgb = false;               // sRGB
  std::optional<double> gamma;     // gAMA, the file gamma (0.45455 for a 2.2 curve)
  std::optional<std::array<double, 8>> chromaticities;  // cHRM: white x, y, then red, green, blue x, y
  std::optional<std::array<std::uint8_t, 4>> cicp;      // primaries, transfer, matrix, full range
};

struct DecodedPng {
  PixelSize size;
  int bit_depth = 0;                  // as stored
  bool has_color = false;             // not a grey image
  PixelBuffer<std::uint16_t> rgba;    // 16 bits per component, straight alpha
  PngColorTags tags;
};

// None for bytes that are not one well-formed PNG.
std::optional<DecodedPng> decode_png(std::string_view bytes);
// The same into `out`, whose pixel storage is reused when it is large enough.
// False for bytes that are not one well-formed PNG; `out` is then unspecified.
// With `progress`, the header and each batch of final rows are reported as
// they are decoded (an interlaced picture's rows all at the end), and the end
// in any case, so that other threads can read `out` meanwhile.
bool decode_png_into(std::string_view bytes, DecodedPng& out, DecodeProgress* progress = nullptr);
// The header and colour tags alone, up to the image data: `out.rgba` is left
// as it was. False for bytes that do not begin a well-formed PNG.
bool decode_png_header(std::string_view bytes, DecodedPng& out);

// RGBA PNGs made one row at a time: `row(y, out)` fills the width × 4
// components of row y, so that no full-size copy of the picture in the file's
// format is ever held. With a pool, rows are made and compressed on its
// threads, so `row` may run for several rows at once, in any order. 16-bit
// files carry the cICP chunk before the image data; 8-bit files embed
// `icc_profile` under `profile_name`.
using Png16Row = std::function<void(std::uint32_t y, std::uint16_t* rgba)>;
using Png8Row = std::function<void(std::uint32_t y, std::uint8_t* rgba)>;
std::optional<FileBytes> encode_png16_rows(PixelSize size, const Png16Row& row, std::array<std::uint8_t, 4> cicp,
                                           image::BandPool* pool = nullptr);
std::optional<FileBytes> encode_png8_rows(PixelSize size, const Png8Row& row, std::string_view profile_name,
                                          std::string_view icc_profile, image::BandPool* pool = nullptr);

}  // namespace velmora::native::screenshot::hdr
