#pragma once
// Colours of HDR renders. The work happens in extended linear Display P3
// (D65, P3 primaries, linear curve, values above 1 kept), where 1.0 is
// standard white. Colour conversion is liblcms2's, in floating point without
// clamping.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/band_pool.h"
#include "screenshot/hdr/hdr_png.h"
#include "screenshot/hdr/pixel_buffer.h"

namespace velmora::native::screenshot::hdr {

// RGBA, straight alpha, in extended linear Display P3.
struct LinearImage {
  PixelSize size;
  PixelBuffer<float> rgba;
};

// The conversion of a picture's stored values into extended linear Display
// P3, made once from what its PNG says (an ICC profile, sRGB, or gAMA and
// cHRM; sRGB when it says nothing) and then applied to any of its pixels, on
// several threads at once.
class LinearConversion {
 public:
  // None when the profile is unusable. The tables are filled in bands on
  // `pool` when there is one.
  static std::optional<LinearConversion> make(const PngColorTags& tags, int bit_depth, image::BandPool* pool);
  LinearConversion(LinearConversion&&) noexcept;
  LinearConversion& operator=(LinearConversion&&) noexcept;
  ~LinearConversion();

  // `pixels` RGBA pixels of 16-bit components into linear RGBA, alpha kept.
  void convert(const std::uint16_t* rgba, std::size_t pixels, float* out) const;

 private:
  LinearConversion();
  struct Transform;
  std::unique_ptr<Transform> transform_;  // for profiles other than matrix-shapers
  // For matrix-shapers: each channel level's conversion, per channel.
  PixelBuffer<float> table_;
  std::size_t levels_ = 0;
  std::uint32_t step_ = 1;
  std::array<float, 3> bias_{};
};

// The picture converted from what its PNG says (an ICC profile, sRGB, or gAMA
// and cHRM; sRGB when it says nothing). None when the profile is unusable.
std::optional<LinearImage> to_linear_display_p3(const DecodedPng& png);
// The same into `out`, reusing its storage, in row bands on `pool` when there
// is one; false when the profile is unusable.
bool to_linear_display_p3_into(const DecodedPng& png, LinearImage& out, image::BandPool* pool);
// A mask pixel as stored, without colour management: the grey value, or the
// luma of a colour mask, from 0 to 1.
inline float mask_value(const DecodedPng& png, std::size_t pixel) {
  const std::uint16_t* p = &png.rgba[pixel * 4];
  const double r = p[0] / 65535.0, g = p[1] / 65535.0, b = p[2] / 65535.0;
  return static_cast<float>(png.has_color ? 0.2126 * r + 0.7152 * g + 0.0722 * b : r);
}

// SMPTE ST 2084 with standard white (1.0) at 203 cd/m², the reference white of
// ITU-R BT.2408.
inline constexpr double kReferenceWhiteNits = 203.0;
double pq_from_linear(double linear);
double linear_from_pq(double signal);
// The same through tables, for whole images: within one 16-bit step of the exact curve.
float fast_pq_from_linear(float linear);
float fast_linear_from_pq(std::uint16_t signal);
// The 16-bit PQ code of one linear value.
std::uint16_t pq_level(float linear);
// The 16-bit level of an alpha value, clamped to 0..1.
std::uint16_t alpha_level16(float alpha);

// The cICP words of the images written here: Display P3 primaries, PQ or HLG,
// RGB, full range.
inline constexpr std::uint8_t kCicpDisplayP3 = 12;
inline constexpr std::uint8_t kCicpTransferPq = 16;
inline constexpr std::uint8_t kCicpTransferHlg = 18;
inline constexpr std::array<std::uint8_t, 4> kCicpDisplayP3Pq{kCicpDisplayP3, kCicpTransferPq, 0, 1};

// 16-bit PQ components of `pixels` RGBA pixels from `rgba` into `out` (alpha kept).
void pq_components(const float* rgba, std::size_t pixels, std::uint16_t* out);
// The 8-bit Display P3 level (the sRGB curve) of one linear value, clamped to 0..1.
std::uint8_t display_p3_level(float linear);
// The 8-bit level of an alpha value, clamped to 0..1.
std::uint8_t alpha_level(float alpha);
// The same for `pixels` RGBA pixels from `rgba` into `out`.
void display_p3_components(const float* rgba, std::size_t pixels, std::uint8_t* out);
// The image back from 8-bit Display P3 components.
LinearImage from_display_p3_components(PixelSize size, std::span<const std::uint8_t> rgba);
// The ICC profile of Display P3, for 8-bit files; built once.
const std::string& display_p3_icc_profile();

}  // namespace velmora::native::screenshot::hdr
