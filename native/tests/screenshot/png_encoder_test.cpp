// Every compression a capture is written with gives back exactly the pixels
// it was given, padded rows and alpha included, in a file libpng reads.
#include "screenshot/png_encoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/png_file.h"

namespace velmora::native::screenshot {
namespace {

namespace fs = std::filesystem;

// Noise with flat runs and a gradient: each filter and level sees rows it can
// and cannot shrink. Rows are padded past width × 4 by `padding` bytes of a
// value that must never show.
ScreenImage pattern(std::int64_t width, std::int64_t height, std::int64_t padding, bool alpha) {
  ScreenImage image{.width = width, .height = height, .stride = width * 4 + padding, .has_alpha = alpha, .bgra = {}};
  image.bgra.resize(static_cast<std::size_t>(image.stride * height), 0xEE);
  std::uint32_t state = 12345;
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      std::uint8_t* p = image.bgra.data() + y * image.stride + x * 4;
      const bool flat = (y / 8) % 3 == 0;
      p[0] = flat ? 40 : static_cast<std::uint8_t>(state >> 16);
      p[1] = static_cast<std::uint8_t>(x * 3 + y);
      p[2] = flat ? 200 : static_cast<std::uint8_t>(state >> 24);
      p[3] = static_cast<std::uint8_t>(alpha ? (x + y) & 0xFF : 0x00);
    }
  return image;
}

class PngEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "velmora-png.XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(root_); }

  // The count of pixels libpng reads back other than they were given.
  std::int64_t wrong_pixels(const ScreenImage& image, const std::string& bytes) {
    const fs::path file = root_ / "out.png";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    auto png = testing::read_png(file.string());
    if (!png) {
      ADD_FAILURE() << "libpng refused the file";
      return image.width * image.height;
    }
    EXPECT_EQ(png->width, image.width);
    EXPECT_EQ(png->height, image.height);
    if (png->width != image.width || png->height != image.height) return image.width * image.height;
    std::int64_t wrong = 0;
    for (std::int64_t y = 0; y < image.height; ++y)
      for (std::int64_t x = 0; x < image.width; ++x) {
        const std::uint8_t* in = image.bgra.data() + y * image.stride + x * 4;
        const std::uint8_t* out = png->rgba.data() + (y * image.width + x) * 4;
        const std::uint8_t opacity = image.has_alpha ? in[3] : 0xFF;
        if (out[0] != in[2] || out[1] != in[1] || out[2] != in[0] || out[3] != opacity) ++wrong;
      }
    return wrong;
  }

  fs::path root_;
};

TEST_F(PngEncoderTest, EveryCompressionKeepsEveryPixel) {
  using Filter = PngCompression::Filter;
  struct Case {
    const char* name;
    PngCompression compression;
  };
  const Case compressions[] = {
      {"frozen frame", PngCompression::fastest()}, {"capture", PngCompression::standard()},
      {"no filter", {1, Filter::none}},            {"sub", {1, Filter::sub}},
      {"up", {1, Filter::up}},                     {"paeth, level 6", {6, Filter::paeth}},
      {"paeth, level 12", {12, Filter::paeth}},
  };
  struct Shape {
    std::int64_t width, height, padding;
  };
  // One pixel (nothing to the left or above), odd widths whose rows end mid
  // vector, a single row and column, padded and unpadded rows.
  const Shape shapes[] = {{1, 1, 0}, {97, 61, 12}, {1, 40, 4}, {300, 1, 0}, {257, 33, 0}};
  for (const Case& c : compressions)
    for (const Shape& s : shapes)
      for (const bool alpha : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(s.width) + "x" + std::to_string(s.height) + " + " +
                     std::to_string(s.padding) + (alpha ? ", with alpha" : ""));
        const ScreenImage image = pattern(s.width, s.height, s.padding, alpha);
        auto bytes = encode_png(image, c.compression);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(wrong_pixels(image, *bytes), 0);
      }
}

TEST_F(PngEncoderTest, PixelsLentByTheScreenAreRead) {
  ScreenImage image = pattern(64, 48, 8, false);
  auto lent = std::make_shared<std::vector<std::uint8_t>>(image.bgra);
  ScreenImage borrowed{.width = image.width, .height = image.height, .stride = image.stride, .has_alpha = false, .bgra = {}};
  borrowed.lent = std::shared_ptr<const std::uint8_t>(lent, lent->data());
  borrowed.lent_bytes = lent->size();
  auto bytes = encode_png(borrowed, PngCompression::standard());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(wrong_pixels(image, *bytes), 0);
}

TEST_F(PngEncoderTest, RefusesWhatItCannotWrite) {
  const ScreenImage good = pattern(8, 8, 0, false);
  ScreenImage short_rows = good;
  short_rows.stride = 8 * 4 - 1;
  ScreenImage too_few_bytes = good;
  too_few_bytes.bgra.resize(too_few_bytes.bgra.size() - 1);
  ScreenImage empty = good;
  empty.width = 0;
  EXPECT_FALSE(encode_png(short_rows, PngCompression::standard()));
  EXPECT_FALSE(encode_png(too_few_bytes, PngCompression::standard()));
  EXPECT_FALSE(encode_png(empty, PngCompression::standard()));
  EXPECT_FALSE(encode_png(good, {-1, PngCompression::Filter::paeth}));
  EXPECT_FALSE(encode_png(good, {13, PngCompression::Filter::paeth}));
  EXPECT_TRUE(encode_png(good, PngCompression::standard()));
}

}  // namespace
}  // namespace velmora::native::screenshot
