// The Linux parts of recognition and translation against the real libraries
// and programs.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "linux/leptonica_image_decoder.h"
#include "linux/piped_run.h"
#include "support/fixture_tool.h"

namespace velmora::native::linux_platform {
namespace {

namespace fs = std::filesystem;
using testing::kConvert;
using testing::run_fixture_tool;

class LeptonicaDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-images.XXXXXX").string();
    root = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(root); }

  std::vector<std::uint8_t> bytes_of(const std::string& name) {
    std::ifstream in(root / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path root;
};

TEST_F(LeptonicaDecoderTest, CountsFramesAndPagesBeforeDecoding) {
  const std::string r = root.string() + "/";
  ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "6x4", "xc:red", r + "one.png"}));
  ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "6x4", "xc:red", r + "one.gif"}));
  ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "6x4", "xc:red", "xc:blue", "xc:green", r + "three.gif"}));
  ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "6x4", "xc:red", "xc:blue", r + "two.tif"}));
  ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "6x4", "xc:red", r + "one.jpg"}));
  std::ofstream(root / "text.png") << "not an image at all";

  struct Case {
    const char* file;
    std::optional<std::size_t> images;
  };
  const Case cases[] = {{"one.png", 1}, {"one.gif", 1}, {"three.gif", 3}, {"two.tif", 2}, {"one.jpg", 1},
                        {"text.png", std::nullopt}};
  LeptonicaImageDecoder decoder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto header = decoder.header(bytes_of(c.file));
    ASSERT_EQ(header.has_value(), c.images.has_value());
    if (!header) continue;
    EXPECT_EQ(header->images, *c.images);
    EXPECT_EQ(header->width, 6);
    EXPECT_EQ(header->height, 4);
  }
}

TEST_F(LeptonicaDecoderTest, TransparencyLandsOnWhite) {
  const std::string r = root.string() + "/";
  // Left half opaque black, right half fully transparent black.
  ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "4x1", "xc:none", "-fill", "black", "-draw", "rectangle 0,0 1,0",
                                "-alpha", "on", "PNG32:" + r + "alpha.png"}));
  auto image = LeptonicaImageDecoder().decode(bytes_of("alpha.png"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 4u);
  EXPECT_EQ(image->height, 1u);
  EXPECT_EQ(image->rgb, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255}));
}

TEST(PipedRun, BoundsTimeAndOutputAndMovesInputWhileReading) {
  using blocking::PipedRunError;
  // Larger than any pipe buffer both ways: a writer that did not read at the
  // same time would never finish.
  const std::string large(4 << 20, 'v');
  auto echoed = blocking::run_piped({"/bin/cat", {}}, large, std::chrono::seconds(60), large.size());
  ASSERT_TRUE(echoed);
  EXPECT_TRUE(echoed->exit.success());
  EXPECT_TRUE(echoed->output == large);

  auto too_large = blocking::run_piped({"/bin/cat", {}}, large, std::chrono::seconds(60), large.size() - 1);
  EXPECT_EQ(too_large, std::unexpected(PipedRunError::output_too_large));

  auto stuck = blocking::run_piped({"/bin/sleep", {"60"}}, "", std::chrono::milliseconds(200), 16);
  EXPECT_EQ(stuck, std::unexpected(PipedRunError::timed_out));

  // A child that keeps its output open after exiting is bounded too.
  auto lingering = blocking::run_piped({"/bin/sh", {"-c", "sleep 60 & exit 0"}}, "", std::chrono::milliseconds(300), 16);
  EXPECT_EQ(lingering, std::unexpected(PipedRunError::timed_out));

  auto refused = blocking::run_piped({"/bin/sh", {"-c", "echo partial; exit 3"}}, "", std::chrono::seconds(60), 64);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->exit.code, 3);
  EXPECT_EQ(refused->output, "partial\n");

  EXPECT_EQ(blocking::run_piped({"/nonexistent/program", {}}, "", std::chrono::seconds(5), 16),
            std::unexpected(PipedRunError::spawn_failed));
}

}  // namespace
}  // namespace velmora::native::linux_platform
