// Every compression a capture is written with gives back exactly the pixels
// it was given, padded rows and alpha included.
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
// and cannot shrink. Rows are padded past width × 4.
ScreenImage pattern(std::int64_t width, std::int64_t height, bool alpha) {
  ScreenImage image{.width = width, .height = height, .stride = width * 4 + 12, .has_alpha = alpha};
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

TEST(PngEncoder, EveryCompressionKeepsEveryPixel) {
  std::string tmpl = (fs::temp_directory_path() / "velmora-png.XXXXXX").string();
  const fs::path root = ::mkdtemp(tmpl.data());
  struct Case {
    const char* name;
    PngCompression compression;
  };
  const Case cases[] = {
      {"frozen frame", PngCompression::fastest()},
      {"capture", PngCompression::standard()},
      {"level 6, adaptive filters", {6, PngCompression::Filter::adaptive}},
  };
  for (const Case& c : cases) {
    for (const bool alpha : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (alpha ? ", with alpha" : ""));
      const ScreenImage image = pattern(97, 61, alpha);
      auto bytes = encode_png(image, c.compression);
      ASSERT_TRUE(bytes);
      const fs::path file = root / "out.png";
      std::ofstream(file, std::ios::binary) << *bytes;
      auto png = testing::read_png(file.string());
      ASSERT_TRUE(png);
      ASSERT_EQ(png->width, image.width);
      ASSERT_EQ(png->height, image.height);
      std::int64_t wrong = 0;
      for (std::int64_t y = 0; y < image.height; ++y)
        for (std::int64_t x = 0; x < image.width; ++x) {
          const std::uint8_t* in = image.bgra.data() + y * image.stride + x * 4;
          const std::uint8_t* out = png->rgba.data() + (y * image.width + x) * 4;
          const std::uint8_t opacity = alpha ? in[3] : 0xFF;
          if (out[0] != in[2] || out[1] != in[1] || out[2] != in[0] || out[3] != opacity) ++wrong;
        }
      EXPECT_EQ(wrong, 0);
    }
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace velmora::native::screenshot
