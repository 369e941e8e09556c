/*
 * Tests cutting a selection out of a frozen display frame in two stages. First crop_pixels turns a
 * request in display points into a pixel rectangle; then crop_snapshot copies that rectangle from
 * one PNG to another by way of a temporary file. The tests use small generated images, so that
 * expected bytes can be worked out by hand. Input that does not fit the frame ends in the single
 * error Unusable, with no destination file.
 */
#include "capture/frozen_capture/crop.h"

#include <gtest/gtest.h>

#include <limits>

#include "capture/session/image_checks.h"
#include "capture_test_support.h"
#include "session/session_test_support.h"

namespace velmora::capture::frozen_capture {
namespace {

namespace fs = std::filesystem;
using capture::session::testing::ScratchFolder;
using testing::region;

// Takes the pixel size and scale from the display, so the frame and its geometry agree. The path
// names no real file; these cases need just the numbers.
FrozenDisplayCapture frame_of(platform::types::DisplayInfo display) {
  return {"s", "/f.png", display.pixel_size.width, display.pixel_size.height, display.scale_factor, "srgb", display,
          nullptr};
}

TEST(FrozenCrop, CropPixelsRoundsOutwards) {
  const auto retina = frame_of(testing::display("A", {0, 0, 1440, 900}, 2));
  const auto left = frame_of(testing::display("L", {-1920, -200, 1920, 1080}, 1));
  const auto unusable = std::unexpected(FrozenCaptureError::Unusable);
  struct Case {
    const char* name;
    const FrozenDisplayCapture& frame;
    platform::types::CaptureRequest request;
    std::expected<PixelRect, FrozenCaptureError> expected;
  };
  // The display origin is subtracted, the result scaled, the start rounded down and the end up. On
  // the retina frame 10.25 gives 20.5, so 20, and 20.25 gives 40.5, so 41: a width of 21. On the
  // left display -100.5 + 1920 = 1819.5 starts at 1819 and ends at 1920, a width of 101. Overshoot
  // of 0.0000005 points is forgiven, 0.00001 is not.
  const Case cases[] = {
      {"partial pixels at both ends", retina, region("A", {10.25, 10.25, 10, 10}), PixelRect{20, 20, 21, 21}},
      {"whole display", retina, region("A", {0, 0, 1440, 900}), PixelRect{0, 0, 2880, 1800}},
      {"touching the right edge", retina, region("A", {1400, 0, 40, 10}), PixelRect{2800, 0, 80, 20}},
      {"within the tolerance left of the origin", retina, region("A", {-0.0000005, 0, 10, 10}),
       PixelRect{0, 0, 20, 20}},
      {"past the right edge by 0.00001", retina, region("A", {1400, 0, 40.00001, 10}), unusable},
      {"past the bottom edge by 0.00001", retina, region("A", {0, 800, 10, 100.00001}), unusable},
      {"negative origin display", left, region("L", {-100.5, -200, 100.5, 1}), PixelRect{1819, 0, 101, 1}},
      {"another display", retina, region("L", {0, 0, 10, 10}), unusable},
      {"zero height", retina, region("A", {0, 0, 10, 0}), unusable},
      {"NaN origin", retina, region("A", {std::numeric_limits<double>::quiet_NaN(), 0, 10, 10}), unusable},
      {"a sliver thinner than a pixel still gets one", retina, region("A", {5, 5, 0.0001, 0.0001}),
       PixelRect{10, 10, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(crop_pixels(c.request, c.frame), c.expected);
  }
}

struct Files {
  // Declared first because the three paths below are built from it, and destroyed last, after
  // them.
  ScratchFolder scratch;
  fs::path source = scratch.path() / "frame.png";
  fs::path temporary = scratch.path() / "frozen-crop.tmp.png";
  fs::path destination = scratch.path() / "source.png";

  std::expected<void, FrozenCaptureError> crop(std::uint32_t w, std::uint32_t h, PixelRect rect) {
    return blocking::crop_snapshot(source, temporary, destination, w, h, rect);
  }
};

// Stepping by 7 keeps the bytes distinct for the sizes used here: at 36 bytes the last is 35 * 7 +
// 3 = 248, before the cast would wrap. A shifted row or column therefore shows up in the
// comparison.
std::vector<std::uint8_t> gradient(std::size_t bytes) {
  std::vector<std::uint8_t> out(bytes);
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return out;
}

// Ranges are byte offsets with the end excluded, joined in the order given.
std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& bytes,
                                std::initializer_list<std::pair<std::size_t, std::size_t>> ranges) {
  std::vector<std::uint8_t> out;
  for (auto [from, to] : ranges) out.insert(out.end(), bytes.begin() + from, bytes.begin() + to);
  return out;
}

TEST(FrozenCrop, CopiesTheSelectedPixelsOfEachKindOfFrame) {
  // 16-bit grey samples, most significant byte first.
  std::vector<std::uint8_t> grey16 = {0xFF, 0xFF, 0x00, 0x80, 0x00, 0x81, 0x7F, 0x7F};
  struct Case {
    const char* name;
    testing::PngSpec spec;
    PixelRect rect;
    int colour_type;
    std::vector<std::uint8_t> pixels;
  };
  // A row is 4 * 3 = 12 bytes. Column 1 of row 1 starts at 12 + 3 = 15 and two pixels end at 21; a
  // row further down that is 27 to 33.
  const auto rgb = gradient(4 * 3 * 3);
  // Sixteen-bit grey is divided by 257 and rounded: 0x0080 is 128 and gives 0, 0x0081 is 129 and
  // gives 1, where dropping the low byte would give 0 for both. The palette row holds the indices
  // 1 and 0; index 1 has no alpha entry and so comes out opaque. The 2-bit byte holds 0, 1, 2, 3,
  // and the crop starts at its second sample, inside the byte; each value is multiplied by 85.
  const Case cases[] = {
      {"8-bit RGB, an inner block",
       {.width = 4, .height = 3, .colour_type = PNG_COLOR_TYPE_RGB, .pixels = rgb},
       {1, 1, 2, 2},
       PNG_COLOR_TYPE_RGB,
       slice(rgb, {{15, 21}, {27, 33}})},
      {"16-bit grey rounds to 8 bits",
       {.width = 4, .height = 1, .colour_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 16, .pixels = grey16},
       {0, 0, 4, 1},
       PNG_COLOR_TYPE_GRAY,
       {255, 0, 1, 127}},
      {"palette with transparency becomes RGBA",
       {.width = 2,
        .height = 1,
        .colour_type = PNG_COLOR_TYPE_PALETTE,
        .pixels = {0x01, 0x00},
        .palette = {{10, 20, 30}, {40, 50, 60}},
        .palette_alpha = {128}},
       {0, 0, 2, 1},
       PNG_COLOR_TYPE_RGB_ALPHA,
       {40, 50, 60, 255, 10, 20, 30, 128}},
      {"2-bit grey expands to 8 bits",
       {.width = 4, .height = 1, .colour_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 2, .pixels = {0b00011011}},
       {1, 0, 3, 1},
       PNG_COLOR_TYPE_GRAY,
       {0x55, 0xAA, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Files files;
    testing::write_png(files.source, c.spec);
    ASSERT_TRUE(files.crop(c.spec.width, c.spec.height, c.rect));
    auto out = testing::read_png(files.destination);
    EXPECT_EQ(out.width, c.rect.width);
    EXPECT_EQ(out.height, c.rect.height);
    EXPECT_EQ(out.bit_depth, 8);
    EXPECT_EQ(out.colour_type, c.colour_type);
    EXPECT_EQ(out.pixels, c.pixels);
    // The temporary file must be gone after success, leaving the destination as the one result.
    EXPECT_FALSE(fs::exists(files.temporary));
  }
}

TEST(FrozenCrop, KeepsTheColourChunksAndNothingElse) {
  Files files;
  testing::write_png(files.source, {.width = 2,
                                    .height = 2,
                                    .pixels = gradient(12),
                                    .icc_profile = testing::display_p3_profile(),
                                    .text_chunk = true});
  ASSERT_TRUE(files.crop(2, 2, {0, 0, 1, 1}));
  auto out = testing::read_png(files.destination);
  // The profile has to survive unchanged, because the pixel values are copied as they are and
  // would show other colours if read under a different profile.
  EXPECT_EQ(out.icc_profile, testing::display_p3_profile());
  EXPECT_FALSE(out.has_text);
  EXPECT_EQ(capture::session::blocking::png_color_space(files.destination), "display-p3");

  Files srgb;
  testing::write_png(srgb.source, {.width = 2, .height = 2, .pixels = gradient(12), .srgb = true});
  ASSERT_TRUE(srgb.crop(2, 2, {1, 1, 1, 1}));
  EXPECT_TRUE(testing::read_png(srgb.destination).has_srgb);
}

TEST(FrozenCrop, RefusesFramesItCannotCutFaithfully) {
  struct Case {
    const char* name;
    std::function<void(Files&)> prepare;
    std::uint32_t expected_width;
    PixelRect rect;
  };
  auto plain = [](Files& f) { testing::write_png(f.source, {.width = 4, .height = 3, .pixels = gradient(36)}); };
  // In 32 bits 1 + 4294967295 wraps to 0 and would pass a plain bounds check, so the sum must not
  // be formed that way. Cut to 60 bytes, the file keeps its signature and header, 8 + 25 bytes,
  // but lacks complete image data. The symbolic link points to a good PNG, so the link itself is
  // the reason for refusal.
  const Case cases[] = {
      {"animated", [&](Files& f) {
         plain(f);
         testing::add_animation_chunk(f.source);
       },
       4, {0, 0, 1, 1}},
      {"another size than the reply said", plain, 5, {0, 0, 1, 1}},
      {"rectangle past the right edge", plain, 4, {3, 0, 2, 1}},
      {"rectangle overflowing 32 bits", plain, 4, {1, 0, std::numeric_limits<std::uint32_t>::max(), 1}},
      {"empty rectangle", plain, 4, {0, 0, 0, 1}},
      {"truncated file", [&](Files& f) {
         plain(f);
         fs::resize_file(f.source, 60);
       },
       4, {0, 2, 1, 1}},
      {"missing file", [](Files&) {}, 4, {0, 0, 1, 1}},
      {"a symbolic link", [&](Files& f) {
         auto real = f.scratch.path() / "real.png";
         testing::write_png(real, {.width = 4, .height = 3, .pixels = gradient(36)});
         fs::create_symlink(real, f.source);
       },
       4, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so the missing destination below cannot be affected by an
    // earlier one.
    Files files;
    c.prepare(files);
    EXPECT_EQ(files.crop(c.expected_width, 3, c.rect), std::unexpected(FrozenCaptureError::Unusable));
    EXPECT_FALSE(fs::exists(files.destination));
  }
}

TEST(FrozenCrop, AnAnimatedFrameIsStillReadableWithoutTheChunk) {
  // Guards the fixture: the same file without acTL crops fine, so the refusal
  // above is the animation check and not a damaged file.
  Files files;
  testing::write_png(files.source, {.width = 4, .height = 3, .pixels = gradient(36)});
  ASSERT_TRUE(files.crop(4, 3, {0, 0, 1, 1}));
}

}  // namespace
}  // namespace velmora::capture::frozen_capture
