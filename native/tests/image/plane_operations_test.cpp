// The 8-bit plane operations against their BGRA counterparts: a plane holding
// one channel of a picture must come out as that channel of the picture drawn
// the BGRA way.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/affine_resample.h"
#include "image/band_pool.h"
#include "image/compositing.h"
#include "image/pixellate.h"
#include "image/plane_resample.h"
#include "image/synthetic_frames.h"
#include "image/yuv420.h"

namespace velmora::native::image {
namespace {

using testing::gradient_frame;

// One channel of a picture in a plane whose stride is wider than its rows.
struct OwnedPlane {
  // The stride is declared before the bytes because members are initialised in this order and the
  // buffer's size is computed from it.
  std::int32_t width, height, stride;
  std::vector<std::uint8_t> bytes;
  OwnedPlane(std::int32_t w, std::int32_t h, std::uint8_t fill = 0)
      : width(w), height(h), stride(w + 9), bytes(std::size_t(stride) * std::size_t(h), fill) {}
  // The channel is a byte offset within a pixel: 0 blue, 1 green, 2 red.
  OwnedPlane(const Image& img, int channel) : OwnedPlane(img.width(), img.height()) {
    for (std::int32_t y = 0; y < height; ++y)
      for (std::int32_t x = 0; x < width; ++x) at(x, y) = img.row(y)[std::size_t(x) * 4 + std::size_t(channel)];
  }
  // The view borrows the bytes, so it must not outlive this object.
  Plane plane() { return {bytes.data(), stride, width, height}; }
  std::uint8_t& at(std::int32_t x, std::int32_t y) { return bytes[std::size_t(y) * std::size_t(stride) + std::size_t(x)]; }
};

// The first sample where the plane differs from the picture's channel.
std::string first_difference(OwnedPlane& plane, const Image& img, int channel) {
  // Walks the picture's size, so the plane must be at least as large. An empty result means equal,
  // and a failed comparison prints the position with both values.
  for (std::int32_t y = 0; y < img.height(); ++y)
    for (std::int32_t x = 0; x < img.width(); ++x) {
      const int want = img.row(y)[std::size_t(x) * 4 + std::size_t(channel)];
      if (plane.at(x, y) != want)
        return std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(plane.at(x, y)) + " for " +
               std::to_string(want);
    }
  return "";
}

TEST(PlaneResample, EachMapDrawsThePlaneAsTheBgraResamplerDrawsTheChannel) {
  struct Case {
    const char* name;
    Affine map;
    PixelRect clip;
  };
  const Case cases[] = {
      {"whole shift", Affine::translation(-7, 5), {0, 0, 90, 60}},
      {"fractional shift", Affine::translation(-7.25, 3.5), {0, 0, 90, 60}},
      {"zoom 2 about the centre", {2, 0, 0, 2, -45, -30}, {0, 0, 90, 60}},
      {"a ramp's scale, clipped", {1.37, 0, 0, 1.37, -12.3, -8.9}, {11, 7, 50, 33}},
      {"shrink beyond the edges", {0.4, 0, 0, 0.4, 20, 9}, {0, 0, 90, 60}},
      {"mirrored", {-1.5, 0, 0, 1, 100, 0}, {0, 0, 90, 60}},
      {"quarter turn", {0, 1, -1, 0, 70, 2}, {0, 0, 90, 60}},
      {"flat map", {0, 0, 0, 0, 3, 3}, {0, 0, 90, 60}},
  };
  const Image src = gradient_frame(83, 57);
  BandPool pool(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every map runs once without a pool and once split into bands, so a seam between bands would
    // show as a difference.
    for (BandPool* bands : {static_cast<BandPool*>(nullptr), &pool}) {
      // The picture and the plane both start at 9, so the comparison also proves that nothing
      // outside the clip is written.
      Image want = testing::solid_frame(90, 60, {9, 9, 9, 9});
      resample(src, want, c.map, c.clip, Edge::transparent, bands);
      // Alpha is left out, since a plane has none; the outside value 0 given below stands in for
      // transparent pixels.
      for (const int channel : {0, 1, 2}) {
        OwnedPlane source(src, channel);
        OwnedPlane got(90, 60, 9);
        // A transparent BGRA pixel is 0 in every channel.
        resample_plane(source.plane(), got.plane(), c.map, c.clip, 0, bands);
        EXPECT_EQ(first_difference(got, want, channel), "") << "channel " << channel;
      }
    }
  }
}

TEST(PlaneResample, SamplesBeyondTheSourceReadTheOutsideValue) {
  OwnedPlane source(4, 4, 200);
  OwnedPlane got(8, 4, 0);
  // Half a pixel to the right: column 0 mixes the outside with the source.
  resample_plane(source.plane(), got.plane(), Affine::translation(0.5, 0), {0, 0, 8, 4}, 16);
  // The centre 0.5 maps back to 0.0, halfway between the outside and the first sample: (16 + 200)
  // / 2 = 108.
  EXPECT_EQ(got.at(0, 1), 108);
  EXPECT_EQ(got.at(1, 1), 200);
  // Column 4 maps back to 4.0, the source's right edge, and mixes in the same way. Column 6 lies
  // wholly beyond it and reads 16.
  EXPECT_EQ(got.at(4, 1), 108);
  EXPECT_EQ(got.at(6, 1), 16);
}

TEST(PlanePixellate, CellsTakeTheChannelMeansOfTheBgraMosaic) {
  struct Case {
    PixelRect part;
    double cell;
    PointF origin;
  };
  // The cases cover an origin inside the part, cells of fractional size, a part that runs past the
  // right and bottom edges, and cells of a single pixel.
  for (const auto& c : {Case{{5, 7, 40, 30}, 8, {25, 22}}, Case{{0, 0, 83, 57}, 5.5, {1.25, 3.75}},
                        Case{{70, 50, 30, 30}, 16, {80, 60}}, Case{{10, 10, 20, 20}, 1, {0, 0}}}) {
    SCOPED_TRACE(c.cell);
    Image want = gradient_frame(83, 57);
    pixellate(want, c.part, c.cell, c.origin);
    for (const int channel : {0, 1, 2}) {
      // The mosaic overwrites its input, so each channel starts from a newly drawn picture.
      OwnedPlane got(gradient_frame(83, 57), channel);
      pixellate(got.plane(), c.part, c.cell, c.origin);
      EXPECT_EQ(first_difference(got, want, channel), "") << "channel " << channel;
    }
  }
}

TEST(Yuv420FillOver, GivesThePlanesOfThePictureFilledThenConverted) {
  // 2 × 2 blocks of one colour, as a decoded 4:2:0 picture turns into BGRA.
  Image picture = gradient_frame(40, 30);
  // Clearing the lowest bit gives the upper left pixel of each block. That pixel is copied onto
  // itself, so the loop can work in place without reading a value it has already replaced.
  for (std::int32_t y = 0; y < 30; ++y)
    for (std::int32_t x = 0; x < 40; ++x)
      std::memcpy(picture.row(y) + std::size_t(x) * 4, picture.row(y & ~1) + std::size_t(x & ~1) * 4, 4);
  struct Case {
    const char* name;
    PixelRect part;
    Bgra color;
  };
  // The first part starts at (3, 5) and so cuts through 2 x 2 blocks, where one chroma sample is
  // only partly covered. The blue is premultiplied, 128 at alpha 128. The third part reaches past
  // the picture, and the last must change nothing.
  for (const auto& c : {Case{"opaque red on odd edges", {3, 5, 21, 12}, {0, 0, 255, 255}},
                        Case{"half-transparent blue", {0, 0, 40, 30}, {128, 0, 0, 128}},
                        Case{"beyond the picture", {30, 20, 20, 20}, {10, 200, 60, 255}},
                        Case{"transparent", {0, 0, 40, 30}, {0, 0, 0, 0}}}) {
    SCOPED_TRACE(c.name);
    Image filled = Image::create(40, 30).value();
    copy_into(filled, picture, 0, 0);
    fill_over(filled, c.part, c.color);
    // The expected planes come from filling in BGRA and then converting. Chroma has half the width
    // and height, so 40 x 30 gives 20 x 15.
    OwnedPlane wy(40, 30), wb(20, 15), wr(20, 15);
    to_yuv420(filled, {wy.bytes.data(), wy.stride, wb.bytes.data(), wb.stride, wr.bytes.data(), wr.stride});
    OwnedPlane gy(40, 30), gb(20, 15), gr(20, 15);
    // The other way round: the unfilled picture is converted first and the fill is then drawn on
    // the planes themselves.
    to_yuv420(picture, {gy.bytes.data(), gy.stride, gb.bytes.data(), gb.stride, gr.bytes.data(), gr.stride});
    fill_over(Yuv420Surface{gy.plane(), gb.plane(), gr.plane()}, c.part, c.color);
    int worst = 0;
    for (std::int32_t y = 0; y < 30; ++y)
      for (std::int32_t x = 0; x < 40; ++x) worst = std::max(worst, std::abs(gy.at(x, y) - wy.at(x, y)));
    for (std::int32_t y = 0; y < 15; ++y)
      for (std::int32_t x = 0; x < 20; ++x)
        worst = std::max({worst, std::abs(gb.at(x, y) - wb.at(x, y)), std::abs(gr.at(x, y) - wr.at(x, y))});
    // The two ways round at different steps, so a sample may differ by one level, in luma as in
    // chroma.
    EXPECT_LE(worst, 1);
  }
}

}  // namespace
}  // namespace velmora::native::image
