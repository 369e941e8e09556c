// thumbnail and copy, run as the built helper, of files of a few hundred bytes
// whose headers claim 60000 x 60000 pixels (16384 x 16384 for WebP): each is a
// plain failure reply, and the process never holds much memory on the way. The
// sanitizer's own limit ends a helper that grows past the check's bound, so a
// decoder that lost its check fails this test instead of exhausting the machine.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/base64.h"
#include "linux/image_codec.h"
#include "support/helper_process.h"
#include "support/oversized_images.h"
#include "support/xvfb.h"

namespace velmora::native::screenshot {
namespace {

using velmora::native::testing::HelperRun;
using velmora::native::testing::oversized_images;
using velmora::native::testing::run_helper;
using velmora::native::testing::TempFolder;

constexpr long kPeakBoundKib = 256 * 1024;

std::vector<std::pair<std::string, std::string>> bounded_env(const std::string& display) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string options = asan != nullptr ? std::string(asan) + ":" : std::string();
  options += "hard_rss_limit_mb=" + std::to_string(kPeakBoundKib / 1024);
  return {{"ASAN_OPTIONS", options}, {"DISPLAY", display}, {"PULSE_SERVER", "unix:/nonexistent"}};
}

std::string thumbnail_request(const std::string& source, const std::string& output) {
  return core::base64::encode(R"({"schemaVersion":2,"sourcePath":")" + source + R"(","outputPath":")" + output +
                              R"(","maxPixelSize":256})");
}

const std::string kThumbnailFailed =
    R"({"error":{"code":"outputFailed","message":"The history thumbnail could not be generated.","recoverable":true},)"
    R"("ok":false,"schemaVersion":1})"
    "\n";
const std::string kCopyFailed =
    R"({"error":{"code":"clipboardFailed","message":"The screenshot could not be copied to the clipboard.",)"
    R"("recoverable":true},"ok":false,"schemaVersion":1})"
    "\n";

void expect_bounded_failure(const HelperRun& run, const std::string& reply) {
  EXPECT_EQ(run.out, reply);
  EXPECT_EQ(run.status, 1);
  EXPECT_LT(run.peak_rss_kib, kPeakBoundKib);
}

TEST(OversizedImageProcess, ThumbnailAndCopyFailWithoutGrowing) {
  TempFolder folder;
  const auto images = oversized_images(folder);
  if (images.empty()) GTEST_SKIP() << "ImageMagick could not make the sources";
  velmora::native::testing::Xvfb xvfb;
  for (const auto& image : images) {
    SCOPED_TRACE(image.extension);
    EXPECT_LT(image.bytes.size(), 1024u);
    // What the helper reads from the header: the claimed size itself.
    const auto info = linux_platform::read_image_info(image.bytes);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->width, image.width);
    EXPECT_EQ(info->height, image.height);

    const std::string source = folder.file("claims." + image.extension);
    velmora::native::testing::write_file(source, image.bytes);
    const auto thumbnail =
        run_helper({"thumbnail", "--request-json", thumbnail_request(source, folder.file("thumb.jpg"))},
                   {.env = bounded_env("")});
    expect_bounded_failure(thumbnail, kThumbnailFailed);
    EXPECT_FALSE(std::filesystem::exists(folder.file("thumb.jpg")));
    if (xvfb.running()) {
      expect_bounded_failure(run_helper({"copy", "--path", source}, {.env = bounded_env(xvfb.display())}),
                             kCopyFailed);
    }
  }
}

}  // namespace
}  // namespace velmora::native::screenshot
