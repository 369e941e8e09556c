// thumbnail and copy, run as the built helper, of files of a few hundred bytes
// whose headers claim 60000 x 60000 pixels (16384 x 16384 for WebP): each is a
// plain failure reply, and the process never holds much memory on the way. The
// sanitizer's own limit ends a helper that grows past the check's bound, so a
// decoder that lost its check fails this test instead of exhausting the machine.
// The peak is what /usr/bin/time reports: a child spawned straight from this
// test would count the test's own resident set in its peak.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

#include "core/base64.h"
#include "platform/image_codec.h"
#include "support/helper_process.h"
#include "support/oversized_images.h"
#include "support/xvfb.h"

namespace velmora::native::screenshot {
namespace {

using velmora::native::testing::HelperRun;
using velmora::native::testing::oversized_images;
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

// Runs the helper under /usr/bin/time; its peak resident set, in KiB, is read
// back from the file time writes.
void expect_bounded_failure(const TempFolder& folder, const std::vector<std::string>& arguments,
                            const std::string& display, const std::string& reply) {
  const std::string peak_file = folder.file("peak");
  std::vector<std::string> timed{"-f", "%M", "-o", peak_file, VELMORA_NATIVE_BINARY};
  timed.insert(timed.end(), arguments.begin(), arguments.end());
  const HelperRun run = velmora::native::testing::run_helper_binary("/usr/bin/time", timed, {.env = bounded_env(display)});
  EXPECT_EQ(run.out, reply);
  EXPECT_EQ(run.status, 1);
  // The last line: time puts "Command exited with non-zero status 1" before it.
  long peak_kib = -1;
  std::ifstream peak(peak_file);
  for (std::string line; std::getline(peak, line);) {
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) peak_kib = std::stol(line);
  }
  EXPECT_GT(peak_kib, 0);
  EXPECT_LT(peak_kib, kPeakBoundKib);
}

TEST(OversizedImageProcess, ThumbnailAndCopyFailWithoutGrowing) {
  TempFolder folder;
  const auto images = oversized_images(folder);
  if (images.empty()) GTEST_SKIP() << "ImageMagick could not make the sources";
  if (::access("/usr/bin/time", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/time to measure the helper";
  velmora::native::testing::Xvfb xvfb;
  for (const auto& image : images) {
    SCOPED_TRACE(image.extension);
    EXPECT_LT(image.bytes.size(), 1024u);
    // What the helper reads from the header: the claimed size itself (libheif
    // itself refuses to open a HEIF image that large).
    if (image.extension != "heic") {
      const auto info = platform::read_image_info(image.bytes);
      ASSERT_TRUE(info.has_value());
      EXPECT_EQ(info->width, image.width);
      EXPECT_EQ(info->height, image.height);
    }

    const std::string source = folder.file("claims." + image.extension);
    velmora::native::testing::write_file(source, image.bytes);
    expect_bounded_failure(folder, {"thumbnail", "--request-json", thumbnail_request(source, folder.file("thumb.jpg"))},
                           "", kThumbnailFailed);
    EXPECT_FALSE(std::filesystem::exists(folder.file("thumb.jpg")));
    if (xvfb.running()) expect_bounded_failure(folder, {"copy", "--path", source}, xvfb.display(), kCopyFailed);
  }
}

}  // namespace
}  // namespace velmora::native::screenshot
