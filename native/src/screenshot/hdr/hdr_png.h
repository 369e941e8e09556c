#pragma once
// PNG reading and writing for HDR renders, with libpng: 16-bit reads of any
// PNG together with what it says about its colours, 16-bit writes tagged with a
// cICP chunk, and 8-bit writes with an embedded ICC profile.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screenshot/hdr/hdr_folder.h"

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
  std::vector<std::uint16_t> rgba;    // 16 bits per component, straight alpha
  PngColorTags tags;
};

// None for bytes that are not one well-formed PNG.
std::optional<DecodedPng> decode_png(std::string_view bytes);

// RGBA with 16 bits per component and the cICP chunk before the image data.
std::optional<std::string> encode_png16(PixelSize size, const std::vector<std::uint16_t>& rgba,
                                        std::array<std::uint8_t, 4> cicp);
// RGBA with 8 bits per component and `icc_profile` embedded under `profile_name`.
std::optional<std::string> encode_png8(PixelSize size, const std::vector<std::uint8_t>& rgba,
                                       std::string_view profile_name, std::string_view icc_profile);

}  // namespace velmora::native::screenshot::hdr
