/*
 * Converts pixels between stored PNG samples, extended linear Display P3, 16-bit PQ and 8-bit
 * Display P3. For input, the colour tags select an lcms profile, from which LinearConversion::make
 * builds either per-channel tables or a general transform that convert then applies to ranges of
 * pixels. Output goes through tables built on first use and shared by threads from then on. In
 * linear values 1.0 is standard white, and PQ scales it by kReferenceWhiteNits.
 */
#include "screenshot/hdr/hdr_color.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

#include "image/band_pool.h"

namespace velmora::native::screenshot::hdr {
namespace {

// lcms hands out profiles and transforms as plain void pointers, so each kind needs its own
// deleter to be held by a unique_ptr.
struct ProfileClose {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
struct TransformDelete {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};
struct CurveFree {
  void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};
using Profile = std::unique_ptr<void, ProfileClose>;
using Curve = std::unique_ptr<cmsToneCurve, CurveFree>;

constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};
constexpr cmsCIExyYTRIPLE kP3Primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
constexpr cmsCIExyYTRIPLE kSrgbPrimaries{{0.640, 0.330, 1.0}, {0.300, 0.600, 1.0}, {0.150, 0.060, 1.0}};

// One curve serves red, green and blue. The profile keeps its own copy, so callers may free theirs
// as soon as this returns; the result is null on failure.
Profile rgb_profile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
  cmsToneCurve* curves[3] = {curve, curve, curve};
  return Profile(cmsCreateRGBProfile(&white, &primaries, curves));
}

Profile linear_display_p3() {
  Curve linear(cmsBuildGamma(nullptr, 1.0));
  return linear ? rgb_profile(kD65, kP3Primaries, linear.get()) : Profile();
}

// An embedded ICC profile wins over the other tags, then sRGB, which is also assumed for an
// untagged picture; gamma and chromaticities count only after those. The result is null if lcms
// cannot build or open the profile.
Profile input_profile(const PngColorTags& tags) {
  if (!tags.icc_profile.empty())
    return Profile(cmsOpenProfileFromMem(tags.icc_profile.data(), static_cast<cmsUInt32Number>(tags.icc_profile.size())));
  if (tags.srgb || (!tags.gamma && !tags.chromaticities)) return Profile(cmsCreate_sRGBProfile());
  // gAMA holds the file gamma: stored = linear^gamma.
  Curve curve(cmsBuildGamma(nullptr, tags.gamma ? 1.0 / *tags.gamma : 2.2));
  // The curve goes from stored to linear, so its exponent is the inverse of the tag: a file gamma
  // of 0.5 gives 2. Chromaticities without a gamma are read with 2.2.
  if (!curve) return Profile();
  if (!tags.chromaticities) return rgb_profile(kD65, kSrgbPrimaries, curve.get());
  const auto& c = *tags.chromaticities;
  // The eight numbers are x, y pairs in the order white, red, green, blue.
  const cmsCIExyY white{c[0], c[1], 1.0};
  const cmsCIExyYTRIPLE primaries{{c[2], c[3], 1.0}, {c[4], c[5], 1.0}, {c[6], c[7], 1.0}};
  return rgb_profile(white, primaries, curve.get());
}

// PQ constants of SMPTE ST 2084.
constexpr double kM1 = 2610.0 / 16384.0;
constexpr double kM2 = 2523.0 / 4096.0 * 128.0;
constexpr double kC1 = 3424.0 / 4096.0;
constexpr double kC2 = 2413.0 / 4096.0 * 32.0;
constexpr double kC3 = 2392.0 / 4096.0 * 32.0;

// 0..1 to whole levels, halves up as lround rounds these non-negative values
// (the sums are exact in double); below 0 and NaN give 0.
template <class Level, unsigned kTop>
Level to_level(double v) {
  if (!(v > 0.0)) return 0;
  // The cap comes before the scaling, so the cast never sees more than kTop + 0.5: for 16 bits,
  // 0.5 becomes 32768 and 7.0 becomes 65535.
  return static_cast<Level>(std::min(v, 1.0) * kTop + 0.5);
}
std::uint16_t to_u16(double v) { return to_level<std::uint16_t, 65535>(v); }
std::uint8_t to_u8(double v) { return to_level<std::uint8_t, 255>(v); }

// Linear near black and a power above it, with the input clamped to 0..1; larger HDR values
// therefore end at 1.
double srgb_curve(double linear) {
  linear = std::clamp(linear, 0.0, 1.0);
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

}  // namespace

// Held only for profiles that the tables cannot represent; when it is absent, convert uses the
// tables.
struct LinearConversion::Transform {
  std::unique_ptr<void, TransformDelete> handle;
};

// These members are defined after Transform because destroying the held object needs its complete
// type.
LinearConversion::LinearConversion() = default;
LinearConversion::LinearConversion(LinearConversion&&) noexcept = default;
LinearConversion& LinearConversion::operator=(LinearConversion&&) noexcept = default;
LinearConversion::~LinearConversion() = default;

std::optional<LinearConversion> LinearConversion::make(const PngColorTags& tags, int bit_depth, image::BandPool* pool) {
  Profile in = input_profile(tags);
  Profile linear = linear_display_p3();
  // The transform below reads three channels per pixel as RGB, so a profile for grey or CMYK data
  // is refused here.
  if (!in || !linear || cmsGetColorSpace(in.get()) != cmsSigRgbData) return std::nullopt;
  // The transform keeps no cache, so that any number of threads may share it.
  std::unique_ptr<void, TransformDelete> transform(cmsCreateTransform(
      in.get(), TYPE_RGB_16, linear.get(), TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
  if (!transform) return std::nullopt;
  LinearConversion conversion;
  // A profile with its own multi-dimensional tables mixes channels in ways that a sum of
  // per-channel results cannot reproduce, so it keeps the lcms transform.
  if (!cmsIsMatrixShaper(in.get())) {
    conversion.transform_ = std::make_unique<Transform>(Transform{std::move(transform)});
    return conversion;
  }
  // A matrix-shaper profile is a curve per channel followed by a matrix, so
  // the conversion of (r, g, b) is the sum of the conversions of (r, 0, 0),
  // (0, g, 0) and (0, 0, b) less twice that of black. lcms converts every
  // level of each channel once; each pixel is then three look-ups. An 8-bit
  // source holds only the 256 levels v × 257.
  const std::size_t levels = bit_depth <= 8 ? 256 : 65536;
  const std::uint32_t step = bit_depth <= 8 ? 257 : 1;
  PixelBuffer<std::uint16_t> ramps(levels * 3 * 3, 0);
  // The three ramps lie one after another, with just component c set. For an 8-bit source, green
  // level 10 is entry 256 + 10 = 266 and holds (0, 2570, 0).
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t v = 0; v < levels; ++v) ramps[(c * levels + v) * 3 + c] = static_cast<std::uint16_t>(v * step);
  conversion.levels_ = levels;
  conversion.step_ = step;
  conversion.table_.resize(levels * 3 * 3);
  // 196,608 conversions for a 16-bit picture: worth the bands.
  image::for_rows(pool, static_cast<std::int32_t>(levels * 3), [&](std::int32_t first, std::int32_t end) {
    cmsDoTransform(transform.get(), &ramps[static_cast<std::size_t>(first) * 3],
                   &conversion.table_[static_cast<std::size_t>(first) * 3], static_cast<cmsUInt32Number>(end - first));
  });
  const float* black = &conversion.table_[0];  // (0, 0, 0) is the red ramp's first entry
  // Each of the three looked-up results contains the black offset once, but the pixel should have
  // it once in total; two of the three are removed.
  for (std::size_t k = 0; k < 3; ++k) conversion.bias_[k] = 2 * black[k];
  return conversion;
}

// Reads the conversion without changing it, so bands on different threads can share one object.
// `pixels` counts whole pixels, four samples each on both sides.
void LinearConversion::convert(const std::uint16_t* rgba, std::size_t pixels, float* out) const {
  // Alpha is kept as stored; only the colours are converted.
  for (std::size_t i = 0; i < pixels; ++i) out[i * 4 + 3] = static_cast<float>(rgba[i * 4 + 3] / 65535.0);
  if (transform_) {
    // Through lcms a row at a time, without the alpha it does not take.
    std::vector<std::uint16_t> rgb(pixels * 3);
    std::vector<float> converted(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) std::copy_n(&rgba[i * 4], 3, &rgb[i * 3]);
    cmsDoTransform(transform_->handle.get(), rgb.data(), converted.data(), static_cast<cmsUInt32Number>(pixels));
    for (std::size_t i = 0; i < pixels; ++i) std::copy_n(&converted[i * 3], 3, &out[i * 4]);
    return;
  }
  // The step is a constant in each loop, so the division becomes a multiplication.
  auto look_up = [&](auto level_step) {
    for (std::size_t i = 0; i < pixels; ++i) {
      // The division turns a stored value back into its table row: 2570 / 257 = 10. Green and blue
      // skip one and two ramps of `levels_` entries.
      const float* r = &table_[(0 * levels_ + rgba[i * 4] / level_step()) * 3];
      const float* g = &table_[(1 * levels_ + rgba[i * 4 + 1] / level_step()) * 3];
      const float* b = &table_[(2 * levels_ + rgba[i * 4 + 2] / level_step()) * 3];
      for (std::size_t k = 0; k < 3; ++k) out[i * 4 + k] = r[k] + g[k] + b[k] - bias_[k];
    }
  };
  // Any conversion that uses the tables has a step of 257 or 1, as set by make.
  if (step_ == 257)
    look_up(std::integral_constant<std::uint32_t, 257>{});
  else
    look_up(std::integral_constant<std::uint32_t, 1>{});
}

std::optional<LinearImage> to_linear_display_p3(const DecodedPng& png) {
  LinearImage image;
  if (!to_linear_display_p3_into(png, image, nullptr)) return std::nullopt;
  return image;
}

bool to_linear_display_p3_into(const DecodedPng& png, LinearImage& out, image::BandPool* pool) {
  auto conversion = LinearConversion::make(png.tags, png.bit_depth, pool);
  // Fails before `out` is touched, so a picture with an unusable profile leaves the caller's image
  // as it was.
  if (!conversion) return false;
  const std::size_t width = png.size.width;
  out.size = png.size;
  out.rgba.resize(png.rgba.size());
  // Each band converts its own rows and writes to the same position in `out`, so bands do not
  // overlap. The resize must come first, as it may move the storage.
  image::for_rows(pool, static_cast<std::int32_t>(png.size.height), [&](std::int32_t first, std::int32_t end) {
    const std::size_t at = static_cast<std::size_t>(first) * width * 4;
    conversion->convert(&png.rgba[at], static_cast<std::size_t>(end - first) * width, &out.rgba[at]);
  });
  return true;
}

// Scales to a fraction of 10,000 nits and clamps, so negatives count as black and brighter values
// as the PQ maximum. At that maximum the quotient is 19.6875 / 19.6875, which gives a signal of
// exactly 1.
double pq_from_linear(double linear) {
  const double y = std::clamp(linear * kReferenceWhiteNits / 10000.0, 0.0, 1.0);
  const double p = std::pow(y, kM1);
  return std::pow((kC1 + kC2 * p) / (1.0 + kC3 * p), kM2);
}

double linear_from_pq(double signal) {
  const double e = std::pow(std::clamp(signal, 0.0, 1.0), 1.0 / kM2);
  // Near black e falls below kC1, and a negative base under a fractional power would be NaN; the
  // floor makes it 0. The divisor stays positive, reaching 0.1640625 at a signal of 1.
  const double y = std::pow(std::max(e - kC1, 0.0) / (kC2 - kC3 * e), 1.0 / kM1);
  return y * 10000.0 / kReferenceWhiteNits;
}

namespace {

// PQ of a linear value through a table over its fourth root, where the curve
// is smooth enough for linear interpolation to stay within a 16-bit step.
constexpr std::size_t kPqTableSize = 8192;
constexpr double kPqTop = 10000.0 / kReferenceWhiteNits;  // the brightest PQ value, in linear units

// The table has one entry more than it has intervals, so that interpolation can read i + 1 in the
// last one. It is built on the first call, and the language makes other threads wait for it.
const std::array<float, kPqTableSize + 1>& pq_table() {
  static const auto table = [] {
    std::array<float, kPqTableSize + 1> t{};
    for (std::size_t i = 0; i <= kPqTableSize; ++i) {
      const double u = static_cast<double>(i) / kPqTableSize;
      // Raising u to the fourth power spaces the entries densely near black, where PQ is steepest:
      // entry 4096, half-way along, stands for 1/16 of the top.
      t[i] = static_cast<float>(pq_from_linear(u * u * u * u * kPqTop));
    }
    return t;
  }();
  return table;
}

// Has an entry for each 16-bit code, so decoding needs no interpolation.
const std::array<float, 65536>& pq_decode_table() {
  static const auto table = [] {
    std::array<float, 65536> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<float>(linear_from_pq(i / 65535.0));
    return t;
  }();
  return table;
}

}  // namespace

float fast_pq_from_linear(float linear) {
  const auto& table = pq_table();
  const float x = std::clamp(linear / static_cast<float>(kPqTop), 0.0f, 1.0f);
  const float position = std::sqrt(std::sqrt(x)) * kPqTableSize;
  // At the top, position is 8192; capping i at 8191 leaves f = 1, which selects the last entry
  // without reading past it. An input of 1/16 of the top lands exactly on entry 4096.
  const auto i = std::min(static_cast<std::size_t>(position), kPqTableSize - 1);
  const float f = position - static_cast<float>(i);
  return table[i] + (table[i + 1] - table[i]) * f;
}

float fast_linear_from_pq(std::uint16_t signal) { return pq_decode_table()[signal]; }

std::uint16_t pq_level(float linear) { return to_u16(fast_pq_from_linear(linear)); }

std::uint16_t alpha_level16(float alpha) { return to_u16(alpha); }

// The colours go through PQ, but alpha is coverage and is scaled directly to 16 bits.
void pq_components(const float* rgba, std::size_t pixels, std::uint16_t* out) {
  for (std::size_t i = 0; i < pixels * 4; i += 4) {
    for (std::size_t c = 0; c < 3; ++c) out[i + c] = to_u16(fast_pq_from_linear(rgba[i + c]));
    out[i + 3] = to_u16(rgba[i + 3]);
  }
}

namespace {

// The sRGB curve sampled finely enough that the nearest entry is the right 8-bit value.
const std::array<std::uint8_t, 65536>& srgb_levels() {
  // Indexed by the linear value in steps of 1/65535. Where the curve is steepest, near black with
  // a slope of 12.92, one 8-bit level still spans about 20 entries.
  static const auto table = [] {
    std::array<std::uint8_t, 65536> t{};
    for (std::size_t i = 0; i < t.size(); ++i)
      t[i] = static_cast<std::uint8_t>(std::lround(srgb_curve(i / 65535.0) * 255.0));
    return t;
  }();
  return table;
}

}  // namespace

// to_u16 clamps first, so HDR values above 1 give 255 and negative ones 0, and the index always
// lies within the table.
std::uint8_t display_p3_level(float linear) { return srgb_levels()[to_u16(linear)]; }

std::uint8_t alpha_level(float alpha) { return to_u8(alpha); }

void display_p3_components(const float* rgba, std::size_t pixels, std::uint8_t* out) {
  const auto& table = srgb_levels();
  for (std::size_t i = 0; i < pixels * 4; i += 4) {
    for (std::size_t c = 0; c < 3; ++c) out[i + c] = table[to_u16(rgba[i + c])];
    out[i + 3] = to_u8(rgba[i + 3]);
  }
}

LinearImage from_display_p3_components(PixelSize size, std::span<const std::uint8_t> rgba) {
  // The inverse of srgb_curve for the 256 possible levels: 128 becomes about 0.216. Alpha does not
  // use it and is divided by 255 instead.
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double e = i / 255.0;
      t[static_cast<std::size_t>(i)] = static_cast<float>(e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  LinearImage image{size, PixelBuffer<float>(rgba.size())};
  // Steps by whole pixels, so the number of input bytes must be a multiple of four.
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) image.rgba[i + c] = table[rgba[i + c]];
    image.rgba[i + 3] = static_cast<float>(rgba[i + 3] / 255.0);
  }
  return image;
}

const std::string& display_p3_icc_profile() {
  // Built once and kept. A failing lcms step gives an empty string, and the JPEG writer then
  // leaves the profile out.
  static const std::string bytes = [] {
    // The sRGB curve as lcms's parametric type 4.
    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    // Above 0.04045 this is the 2.4 power with offset and below it X / 12.92, the same decoding as
    // in from_display_p3_components.
    Curve curve(cmsBuildParametricToneCurve(nullptr, 4, params));
    if (!curve) return std::string();
    Profile profile = rgb_profile(kD65, kP3Primaries, curve.get());
    if (!profile) return std::string();
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Display P3");
    cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, description);
    // The tag was stored as a copy, so the text is freed here and not by the profile.
    cmsMLUfree(description);
    cmsUInt32Number size = 0;
    // Called twice: with no buffer it reports the size needed, and the second call fills a string
    // of that size.
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) return std::string();
    std::string out(size, '\0');
    if (!cmsSaveProfileToMem(profile.get(), out.data(), &size)) return std::string();
    out.resize(size);
    return out;
  }();
  return bytes;
}

}  // namespace velmora::native::screenshot::hdr
