// GIF, TIFF, WebP and HEIC sources made with ImageMagick from one two-colour
// picture (left half red, right half blue): what their headers say, and image 0
// as stored and as meant to be shown.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/image_codec.h"
#include "support/fixture_tool.h"
#include "support/media_samples.h"

namespace velmora::native::platform {
namespace {

using testing::kConvert;
using testing::read_file;
using testing::run_fixture_tool;
using testing::TempFolder;

struct Rgba {
  int r, g, b, a;
};

Rgba pixel(const image::RasterImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.pixels.data() + y * image.row_bytes() + x * image.pixel_bytes();
  return {p[0], p[1], p[2], image.channels == 4 ? p[3] : 255};
}

// Within `tolerance` on every channel: HEIC is lossy and subsamples colour. A
// fully transparent pixel's colour is whatever the encoder kept, so only its
// alpha is compared.
void expect_near(Rgba got, Rgba want, int tolerance) {
  EXPECT_EQ(got.a, want.a);
  if (want.a == 0) return;
  EXPECT_NEAR(got.r, want.r, tolerance);
  EXPECT_NEAR(got.g, want.g, tolerance);
  EXPECT_NEAR(got.b, want.b, tolerance);
}

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kClear{0, 0, 0, 0};

class StillImageFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    source = folder.file("source.png");
    ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "16x8", "xc:red", "-fill", "blue", "-draw",
                                  "rectangle 8,0 15,7", source}));
  }
  // `arguments` go between the source and the output.
  std::string make(const std::string& name, std::vector<std::string> arguments = {},
                   std::vector<std::string> before = {}) {
    std::vector<std::string> command{kConvert};
    command.insert(command.end(), before.begin(), before.end());
    command.push_back(source);
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(folder.file(name));
    EXPECT_TRUE(run_fixture_tool(command)) << name;
    return read_file(folder.file(name));
  }

  TempFolder folder;
  std::string source;
};

TEST_F(StillImageFormats, HeadersAndImageZero) {
  struct Case {
    std::string name;
    std::string bytes;
    ImageFormat format;
    std::size_t images;
    Rgba left;  // at (1, 1)
    int tolerance;
  };
  const std::vector<std::string> green_frame{"-size", "16x8", "xc:green"};
  const Case cases[] = {
      {"a.gif", make("a.gif"), ImageFormat::gif, 1, kRed, 0},
      {"clear.gif", make("clear.gif", {"-transparent", "red"}), ImageFormat::gif, 1, kClear, 0},
      {"two.gif", make("two.gif", green_frame, {"-delay", "10"}), ImageFormat::gif, 2, kRed, 0},
      {"a.tif", make("a.tif"), ImageFormat::tiff, 1, kRed, 0},
      {"clear.tif", make("clear.tif", {"-transparent", "red"}), ImageFormat::tiff, 1, kClear, 0},
      {"two.tif", make("two.tif", green_frame), ImageFormat::tiff, 2, kRed, 0},
      {"a.webp", make("a.webp", {"-define", "webp:lossless=true"}), ImageFormat::webp, 1, kRed, 0},
      {"clear.webp", make("clear.webp", {"-transparent", "red", "-define", "webp:lossless=true"}), ImageFormat::webp,
       1, kClear, 0},
      {"two.webp", make("two.webp", green_frame, {"-delay", "10"}), ImageFormat::webp, 2, kRed, 40},
      {"a.heic", make("a.heic", {"-quality", "95"}), ImageFormat::heic, 1, kRed, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto info = read_image_info(c.bytes);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->format, c.format);
    EXPECT_EQ(info->width, 16u);
    EXPECT_EQ(info->height, 8u);
    EXPECT_EQ(info->image_count, c.images);
    EXPECT_EQ(info->orientation, 1);

    auto image = decode_first_image(c.bytes);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width, 16u);
    ASSERT_EQ(image->height, 8u);
    ASSERT_EQ(image->bytes_per_sample, 1);
    expect_near(pixel(*image, 1, 1), c.left, c.tolerance);
    expect_near(pixel(*image, 14, 6), kBlue, c.tolerance);
    // Copies and thumbnails re-encode what they decoded.
    EXPECT_TRUE(encode_png(*image, 1).has_value());
  }
}

TEST_F(StillImageFormats, TiffOrientationIsAppliedOnlyOnRequest) {
  const std::string tiff = make("turned.tif", {"-orient", "RightTop"});
  ASSERT_EQ(read_image_info(tiff)->orientation, 6);

  auto stored = decode_first_image(tiff, Orientation::as_stored);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->width, 16u);
  expect_near(pixel(*stored, 1, 0), kRed, 0);

  // Turned a quarter clockwise: the stored top row becomes the right column.
  auto shown = decode_first_image(tiff, Orientation::applied);
  ASSERT_TRUE(shown.has_value());
  ASSERT_EQ(shown->width, 8u);
  ASSERT_EQ(shown->height, 16u);
  expect_near(pixel(*shown, 7, 1), kRed, 0);
  expect_near(pixel(*shown, 7, 14), kBlue, 0);
}

TEST_F(StillImageFormats, DamagedFilesAreRefused) {
  struct Case {
    std::string name;
    std::string bytes;
  };
  const std::string gif = make("a.gif");
  const std::string tiff = make("a.tif");
  const std::string webp = make("a.webp");
  const std::string heic = make("a.heic");
  const Case cases[] = {
      {"gif header only", gif.substr(0, 13)},
      {"gif cut in its image data", gif.substr(0, gif.size() - 6)},
      {"tiff signature only", tiff.substr(0, 8)},
      {"webp cut short", webp.substr(0, webp.size() / 2)},
      {"heic cut short", heic.substr(0, heic.size() / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decode_first_image(c.bytes).has_value());
  }
}

// A side past the budget is refused by every decoder before its pixels are
// made, and the largest side it allows still decodes. The files are real and
// small, so a decoder that lost its check costs nothing here; headers claiming
// far more are run in a separate process (oversized_image_process_test).
// ffmpeg makes them: ImageMagick's policy refuses sides over 16K, and its
// colour source needs even sides.
TEST_F(StillImageFormats, SidesPastThePixelBudgetAreRefusedBeforeDecoding) {
  if (::access("/usr/bin/ffmpeg", X_OK) != 0) GTEST_SKIP() << "no ffmpeg to make the sources";
  const std::string sides[] = {"32768x2", "32770x2", "2x32770"};
  const char* formats[] = {"png", "jpg", "gif", "tif"};
  for (const char* format : formats) {
    for (const std::string& size : sides) {
      SCOPED_TRACE(std::string(format) + " " + size);
      const std::string name = size + "." + format;
      ASSERT_TRUE(run_fixture_tool({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=red:s=" + size,
                                    "-frames:v", "1", folder.file(name)}));
      const std::string bytes = read_file(folder.file(name));
      const auto info = read_image_info(bytes);
      ASSERT_TRUE(info.has_value());
      const bool allowed = size == "32768x2";
      EXPECT_EQ(decode_first_image(bytes).has_value(), allowed);
      EXPECT_EQ(decode_first_image(bytes, Orientation::applied).has_value(), allowed);
      EXPECT_EQ(reencode_first_image_as_png(bytes, 1).has_value(), allowed);
    }
  }
}

// The copy's PNG, made row by row from a PNG source, is byte for byte the PNG
// of the decoded image 0, and what that decoder refuses it refuses too.
TEST_F(StillImageFormats, ReencodingAPngEqualsEncodingItsDecodedImage) {
  const std::string profile = "/usr/share/color/icc/ghostscript/srgb.icc";
  const struct {
    const char* name;
    std::vector<std::string> arguments;
  } kinds[] = {
      {"rgba.png", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel"}},
      {"palette.png", {"-transparent", "blue", "PNG8:"}},
      {"gray-2bit.png", {"-colorspace", "Gray", "-depth", "2"}},
      {"rgb16.png", {"-depth", "16"}},
      {"interlaced.png", {"-interlace", "PNG"}},
      {"profile.png", {"-profile", profile}},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::vector<std::string> arguments = kind.arguments;
    std::string output = folder.file(kind.name);
    // PNG8: names the output's format, so it goes before the output's path.
    if (!arguments.empty() && arguments.back() == "PNG8:") {
      arguments.pop_back();
      output = "PNG8:" + output;
    }
    std::vector<std::string> command{kConvert, source};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(output);
    ASSERT_TRUE(run_fixture_tool(command));
    const std::string png = read_file(folder.file(kind.name));
    const auto image = decode_first_image(png);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(reencode_first_image_as_png(png, 1), encode_png(*image, 1));
  }

  const std::string png = read_file(folder.file("rgba.png"));
  // A byte of the image data changed: the chunk's checksum no longer holds.
  std::string flipped = png;
  const std::size_t data = png.find("IDAT") + 6;
  ASSERT_LT(data, png.size());
  flipped[data] = static_cast<char>(flipped[data] ^ 0x55);
  for (const std::string& broken : {png.substr(0, png.size() / 2), flipped, png.substr(0, 40)}) {
    EXPECT_FALSE(decode_first_image(broken).has_value());
    EXPECT_FALSE(reencode_first_image_as_png(broken, 1).has_value());
  }
}

}  // namespace
}  // namespace velmora::native::platform
