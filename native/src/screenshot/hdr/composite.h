#pragma once
// The arithmetic of an HDR render, on images in extended linear Display P3.

#include <cstdint>
#include <vector>

#include "screenshot/hdr/hdr_color.h"

namespace velmora::native::screenshot::hdr {

// Raises the picture by two stops (×4, alpha kept) where the mask is white and
// leaves it where the mask is black, mixing linearly in between. The mask is
// read as stored (`mask_value`) and has the picture's size; the picture is
// raised in place.
// Each step runs in row bands on `pool` when there is one.
void composite(LinearImage& image, const DecodedPng& mask, image::BandPool* pool = nullptr);
// The image composited over white: transparent areas become white.
void over_white(LinearImage& image, image::BandPool* pool = nullptr);
// The largest red, green or blue value in the image.
float peak(const LinearImage& image, image::BandPool* pool = nullptr);
// The same for `pixels` RGBA pixels of an image, the first of them pixel
// `first_pixel` of the mask; for work on rows as they become available.
void composite_pixels(float* rgba, const DecodedPng& mask, std::size_t first_pixel, std::size_t pixels);
void over_white_pixels(float* rgba, std::size_t pixels);
float peak_pixels(const float* rgba, std::size_t pixels);
// The standard-range version of a 16-bit PQ image whose largest red, green or
// blue code is `peak_code`, as the 8-bit Display P3 level of every PQ code.
// Our choice of tone mapping: the roll-off of ITU-R BT.2390 (a Hermite spline
// in the PQ domain above a knee) taking the image's peak to standard white; an
// image at or below standard white is only clamped. The result depends on the
// code alone, so one table serves the whole image.
std::vector<std::uint8_t> standard_range_levels(std::uint16_t peak_code);

// The peak test: at most this much above standard white still counts as
// standard range.
inline constexpr float kStandardRangePeak = 1.0001f;

}  // namespace velmora::native::screenshot::hdr
