#include "screenshot/hdr/hdr_color.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmora::native::screenshot::hdr {
namespace {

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

Profile rgb_profile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
  cmsToneCurve* curves[3] = {curve, curve, curve};
  return Profile(cmsCreateRGBProfile(&white, &primaries, curves));
}

Profile linear_display_p3() {
  Curve linear(cmsBuildGamma(nullptr, 1.0));
  return linear ? rgb_profile(kD65, kP3Primaries, linear.get()) : Profile();
}

Profile input_profile(const PngColorTags& tags) {
  if (!tags.icc_profile.empty())
    return Profile(cmsOpenProfileFromMem(tags.icc_profile.data(), static_cast<cmsUInt32Number>(tags.icc_profile.size())));
  if (tags.srgb || (!tags.gamma && !tags.chromaticities)) return Profile(cmsCreate_sRGBProfile());
  // gAMA holds the file gamma: stored = linear^gamma.
  Curve curve(cmsBuildGamma(nullptr, tags.gamma ? 1.0 / *tags.gamma : 2.2));
  if (!curve) return Profile();
  if (!tags.chromaticities) return rgb_profile(kD65, kSrgbPrimaries, curve.get());
  const auto& c = *tags.chromaticities;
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

std::uint16_t to_u16(double v) { return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0)); }

double srgb_curve(double linear) {
  linear = std::clamp(linear, 0.0, 1.0);
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

}  // namespace

std::optional<LinearImage> to_linear_display_p3(const DecodedPng& png) {
  Profile in = input_profile(png.tags);
  Profile out = linear_display_p3();
  if (!in || !out || cmsGetColorSpace(in.get()) != cmsSigRgbData) return std::nullopt;
  std::unique_ptr<void, TransformDelete> transform(
      cmsCreateTransform(in.get(), TYPE_RGBA_16, out.get(), TYPE_RGBA_FLT, INTENT_RELATIVE_COLORIMETRIC,
                         cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOOPTIMIZE));
  if (!transform) return std::nullopt;
  LinearImage image{png.size, std::vector<float>(png.rgba.size())};
  const std::size_t pixels = std::size_t{png.size.width} * png.size.height;
  cmsDoTransform(transform.get(), png.rgba.data(), image.rgba.data(), static_cast<cmsUInt32Number>(pixels));
  // lcms copies alpha in the source's 16-bit scale: bring it to 0..1.
  for (std::size_t i = 0; i < pixels; ++i) image.rgba[i * 4 + 3] = static_cast<float>(png.rgba[i * 4 + 3] / 65535.0);
  return image;
}

std::vector<float> mask_values(const DecodedPng& png) {
  const std::size_t pixels = std::size_t{png.size.width} * png.size.height;
  std::vector<float> out(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const double r = png.rgba[i * 4] / 65535.0, g = png.rgba[i * 4 + 1] / 65535.0, b = png.rgba[i * 4 + 2] / 65535.0;
    out[i] = static_cast<float>(png.has_color ? 0.2126 * r + 0.7152 * g + 0.0722 * b : r);
  }
  return out;
}

double pq_from_linear(double linear) {
  const double y = std::clamp(linear * kReferenceWhiteNits / 10000.0, 0.0, 1.0);
  const double p = std::pow(y, kM1);
  return std::pow((kC1 + kC2 * p) / (1.0 + kC3 * p), kM2);
}

double linear_from_pq(double signal) {
  const double e = std::pow(std::clamp(signal, 0.0, 1.0), 1.0 / kM2);
  const double y = std::pow(std::max(e - kC1, 0.0) / (kC2 - kC3 * e), 1.0 / kM1);
  return y * 10000.0 / kReferenceWhiteNits;
}

std::vector<std::uint16_t> pq_components(const LinearImage& image) {
  std::vector<std::uint16_t> out(image.rgba.size());
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) out[i + c] = to_u16(pq_from_linear(image.rgba[i + c]));
    out[i + 3] = to_u16(image.rgba[i + 3]);
  }
  return out;
}

LinearImage from_pq_components(PixelSize size, const std::vector<std::uint16_t>& rgba) {
  LinearImage image{size, std::vector<float>(rgba.size())};
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) image.rgba[i + c] = static_cast<float>(linear_from_pq(rgba[i + c] / 65535.0));
    image.rgba[i + 3] = static_cast<float>(rgba[i + 3] / 65535.0);
  }
  return image;
}

std::vector<std::uint8_t> display_p3_components(const LinearImage& image) {
  std::vector<std::uint8_t> out(image.rgba.size());
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c)
      out[i + c] = static_cast<std::uint8_t>(std::lround(srgb_curve(image.rgba[i + c]) * 255.0));
    out[i + 3] = static_cast<std::uint8_t>(std::lround(std::clamp(image.rgba[i + 3], 0.0f, 1.0f) * 255.0));
  }
  return out;
}

LinearImage from_display_p3_components(PixelSize size, const std::vector<std::uint8_t>& rgba) {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double e = i / 255.0;
      t[static_cast<std::size_t>(i)] = static_cast<float>(e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  LinearImage image{size, std::vector<float>(rgba.size())};
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) image.rgba[i + c] = table[rgba[i + c]];
    image.rgba[i + 3] = static_cast<float>(rgba[i + 3] / 255.0);
  }
  return image;
}

const std::string& display_p3_icc_profile() {
  static const std::string bytes = [] {
    // The sRGB curve as lcms's parametric type 4.
    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    Curve curve(cmsBuildParametricToneCurve(nullptr, 4, params));
    if (!curve) return std::string();
    Profile profile = rgb_profile(kD65, kP3Primaries, curve.get());
    if (!profile) return std::string();
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Display P3");
    cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) return std::string();
    std::string out(size, '\0');
    if (!cmsSaveProfileToMem(profile.get(), out.data(), &size)) return std::string();
    out.resize(size);
    return out;
  }();
  return bytes;
}

}  // namespace velmora::native::screenshot::hdr
