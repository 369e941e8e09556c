#pragma once
// Colours of HDR renders. The work happens in extended linear Display P3
// (D65, P3 primaries, linear curve, values above 1 kept), where 1.0 is
// standard white. Colour conversion is liblcms2's, in floating point without
// clamping.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "screenshot/hdr/hdr_png.h"

namespace velmora::native::screenshot::hdr {

// RGBA, straight alpha, in extended linear Display P3.
struct LinearImage {
  PixelSize size;
  std::vector<float> rgba;
};

// The picture converted from what its PNG says (an ICC profile, sRGB, or gAMA
// and cHRM; sRGB when it says nothing). None when the profile is unusable.
std::optional<LinearImage> to_linear_display_p3(const DecodedPng& png);
// A mask as stored, without colour management: the grey value, or the luma of
// a colour mask, from 0 to 1.
std::vector<float> mask_values(const DecodedPng& png);

// SMPTE ST 2084 with standard white (1.0) at 203 cd/m², the reference white of
// ITU-R BT.2408.
inline constexpr double kReferenceWhiteNits = 203.0;
double pq_from_linear(double linear);
double linear_from_pq(double signal);
// The same through tables, for whole images: within one 16-bit step of the exact curve.
float fast_pq_from_linear(float linear);
float fast_linear_from_pq(std::uint16_t signal);

// The cICP words of the images written here: Display P3 primaries, PQ or HLG,
// RGB, full range.
inline constexpr std::uint8_t kCicpDisplayP3 = 12;
inline constexpr std::uint8_t kCicpTransferPq = 16;
inline constexpr std::uint8_t kCicpTransferHlg = 18;
inline constexpr std::array<std::uint8_t, 4> kCicpDisplayP3Pq{kCicpDisplayP3, kCicpTransferPq, 0, 1};

// 16-bit PQ components of an image (alpha kept).
std::vector<std::uint16_t> pq_components(const LinearImage& image);
// The image back from 16-bit PQ components.
LinearImage from_pq_components(PixelSize size, const std::vector<std::uint16_t>& rgba);
// 8-bit Display P3 components (the sRGB curve), values clamped to 0..1.
std::vector<std::uint8_t> display_p3_components(const LinearImage& image);
// The image back from 8-bit Display P3 components.
LinearImage from_display_p3_components(PixelSize size, const std::vector<std::uint8_t>& rgba);
// The ICC profile of Display P3, for 8-bit files; built once.
const std::string& display_p3_icc_profile();

}  // namespace velmora::native::screenshot::hdr
