/*
 * Generates real thumbnails in a temporary folder and checks the files left behind as well as the
 * returned payload or error. Still images, converted formats and a generated video clip each go
 * through blocking::generate_thumbnail with an already validated request, so the request checks
 * play no part here. The refusal and link tests also look at the folder afterwards, because a
 * correct return value alone would not show a stray write.
 */
#include "screenshot/media_thumbnail_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/image_codec.h"
#include "support/fixture_tool.h"
#include "support/media_samples.h"

namespace velmora::native::screenshot {
namespace {

namespace fs = std::filesystem;
using velmora::native::testing::pattern_image;
using velmora::native::testing::TempFolder;

std::string jpeg_of(std::uint32_t width, std::uint32_t height) {
  return *platform::encode_jpeg(pattern_image(width, height, 3), 90);
}

// The output is thumb.jpg in the same folder for each request built here, so a case overwrites the
// result of the one before and the file must be read before the next call.
ValidatedThumbnailRequest request(const TempFolder& folder, const std::string& source, std::uint32_t size,
                                  std::optional<std::int64_t> time_ms = std::nullopt) {
  return {folder.file(source), folder.file("thumb.jpg"), size, time_ms};
}

// The longer side is brought down to the limit and the other follows: 400x300 at 256 gives 300 *
// 256 / 400 = 192, and 30x90 at 32 gives 30 * 32 / 90 = 10.67, rounded to 11. Orientation 6 is a
// quarter turn, so the same 400x300 pixels come out as 192x256. The upper-case name shows that the
// extension's case does not matter.
TEST(ThumbnailService, ImagesFitTheSizeUprightAndReportTheWrittenFile) {
  TempFolder folder;
  velmora::native::testing::write_file(folder.file("wide.jpg"), jpeg_of(400, 300));
  velmora::native::testing::write_file(folder.file("turned.jpg"),
                                       velmora::native::testing::with_exif_orientation(jpeg_of(400, 300), 6));
  velmora::native::testing::write_file(folder.file("small.png"), *platform::encode_png(pattern_image(100, 50, 4), 6));
  velmora::native::testing::write_file(folder.file("TALL.PNG"), *platform::encode_png(pattern_image(30, 90, 1), 6));
  struct Case {
    const char* source;
    std::uint32_t size;
    std::uint32_t width;
    std::uint32_t height;
  } cases[] = {
      {"wide.jpg", 256, 256, 192},
      {"turned.jpg", 256, 192, 256},
      {"small.png", 256, 100, 50},  // never enlarged
      {"TALL.PNG", 32, 11, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto payload = blocking::generate_thumbnail(request(folder, c.source, c.size));
    ASSERT_TRUE(payload.has_value());
    const std::string written = velmora::native::testing::read_file(folder.file("thumb.jpg"));
    // The byte count in the payload has to match the file on disk, so it is compared with what was
    // read back.
    EXPECT_EQ(*payload, (NativeThumbnailPayload{folder.file("thumb.jpg"), c.width, c.height, written.size()}));
    // Decoding the header of the written file catches a payload that reports the right size for a
    // wrong picture.
    auto info = platform::read_image_info(written);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->format, platform::ImageFormat::jpeg);
    EXPECT_EQ(info->width, c.width);
    EXPECT_EQ(info->height, c.height);
  }
}

TEST(ThumbnailService, OtherStillFormatsFitTheSizeUpright) {
  TempFolder folder;
  const std::string source = folder.file("source.png");
  velmora::native::testing::write_file(source, *platform::encode_png(pattern_image(400, 300, 3), 6));
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::uint32_t width;
    std::uint32_t height;
  } cases[] = {
      {"a.gif", {}, 256, 192},
      {"a.webp", {}, 256, 192},
      {"a.heic", {}, 256, 192},
      {"a.tiff", {}, 256, 192},
      {"turned.tif", {"-orient", "RightTop"}, 192, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> command{velmora::native::testing::kConvert, source};
    // The options go between input and output so that they act on the picture already read; for
    // turned.tif this sets the orientation tag and leaves the pixels at 400x300.
    command.insert(command.end(), c.options.begin(), c.options.end());
    command.push_back(folder.file(c.name));
    // Stops the test here when the tool cannot write a format, so that this does not show up as a
    // thumbnail failure.
    ASSERT_TRUE(velmora::native::testing::run_fixture_tool(command));
    auto payload = blocking::generate_thumbnail(request(folder, c.name, 256));
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(payload->width_pixels, c.width);
    EXPECT_EQ(payload->height_pixels, c.height);
  }
}

TEST(ThumbnailService, RefusedSourcesWriteNothing) {
  using enum protocol::ThumbnailServiceError;
  TempFolder folder;
  const std::string png = *platform::encode_png(pattern_image(40, 40, 3), 6);
  velmora::native::testing::write_file(folder.file("a.png"), png);
  // Valid PNG bytes under a .bmp name: the refusal as unsupportedMedia must come from the
  // extension, not from the content.
  velmora::native::testing::write_file(folder.file("a.bmp"), png);
  velmora::native::testing::write_file(folder.file("empty.png"), "");
  // Has content and an accepted extension, so it gets past the source checks and fails only in
  // decoding, hence renderFailed instead of invalidSource.
  velmora::native::testing::write_file(folder.file("text.png"), "not a picture");
  fs::create_symlink(folder.file("a.png"), folder.file("link.png"));
  fs::create_directory(folder.file("dir.png"));
  fs::create_directory(folder.file("real"));
  // Links are refused for the output's folder as well as for the source; this one leads to a
  // folder that exists, so only its being a link can cause the refusal.
  fs::create_directory_symlink(folder.file("real"), folder.file("linked"));
  struct Case {
    const char* name;
    ValidatedThumbnailRequest request;
    protocol::ThumbnailServiceError expected;
  } cases[] = {
      {"unknown extension", request(folder, "a.bmp", 64), unsupportedMedia},
      {"time for an image", request(folder, "a.png", 64, 0), unsupportedMedia},
      {"symbolic link", request(folder, "link.png", 64), invalidSource},
      {"folder", request(folder, "dir.png", 64), invalidSource},
      {"empty", request(folder, "empty.png", 64), invalidSource},
      {"missing", request(folder, "none.png", 64), invalidSource},
      {"not decodable", request(folder, "text.png", 64), renderFailed},
      {"output folder missing", {folder.file("a.png"), folder.file("gone/t.jpg"), 64, {}}, invalidSource},
      {"output folder a link", {folder.file("a.png"), folder.file("linked/t.jpg"), 64, {}}, invalidSource},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(blocking::generate_thumbnail(c.request), std::unexpected(c.expected));
    // exists() follows links, so for linked/t.jpg this looks inside the real folder.
    EXPECT_FALSE(fs::exists(c.request.output_path));
  }
  // Also catches a file left there under another name, which the check of the output path would
  // miss.
  EXPECT_TRUE(fs::is_empty(folder.file("real")));
}

// The output name already exists as a link to another file. The thumbnail has to take the place of
// the link itself; opening the name for writing would follow it and overwrite precious.txt.
TEST(ThumbnailService, ReplacesAnOutputLinkWithoutWritingThroughIt) {
  TempFolder folder;
  velmora::native::testing::write_file(folder.file("a.jpg"), jpeg_of(64, 64));
  velmora::native::testing::write_file(folder.file("precious.txt"), "keep");
  fs::create_symlink(folder.file("precious.txt"), folder.file("thumb.jpg"));
  ASSERT_TRUE(blocking::generate_thumbnail(request(folder, "a.jpg", 32)).has_value());
  EXPECT_FALSE(fs::is_symlink(folder.file("thumb.jpg")));
  EXPECT_EQ(velmora::native::testing::read_file(folder.file("precious.txt")), "keep");
}

// A time past the end gives the last frame instead of an error, and no time gives the same picture
// as time 0. The frames are compared through the bytes of the written JPEG, which relies on equal
// frames encoding to equal files.
TEST(ThumbnailService, VideoFramesStopAtTheLastFrame) {
  TempFolder folder;
  const std::string clip = folder.file("clip.mp4");
  // Ten seconds at 30 frames per second make 300 frames, the last one starting at 299 / 30 = 9.967
  // s. The 320x240 picture scales to 256x192.
  if (!velmora::native::testing::shell_output("ffmpeg -loglevel error -f lavfi -i testsrc2=duration=10:size=320x240:rate=30 "
                                              "-pix_fmt yuv420p -y '" + clip + "'"))
    GTEST_SKIP() << "ffmpeg is not available";
  auto thumbnail_at = [&](std::optional<std::int64_t> time_ms) {
    auto payload = blocking::generate_thumbnail(request(folder, "clip.mp4", 256, time_ms));
    // EXPECT instead of ASSERT, because ASSERT returns without a value and this lambda returns a
    // string.
    EXPECT_TRUE(payload.has_value());
    if (payload) {
      EXPECT_EQ(payload->width_pixels, 256u);
      EXPECT_EQ(payload->height_pixels, 192u);
    }
    return velmora::native::testing::read_file(folder.file("thumb.jpg"));
  };
  const std::string first = thumbnail_at(std::nullopt);
  EXPECT_EQ(thumbnail_at(0), first);
  const std::string beyond_the_end = thumbnail_at(60'000);
  EXPECT_EQ(thumbnail_at(9'990), beyond_the_end);  // the frame at 9.967 s either way
  EXPECT_NE(beyond_the_end, first);
  // A time in the middle has to differ from the first frame too, so seeking cannot simply choose
  // between the two ends.
  EXPECT_NE(thumbnail_at(5'000), first);
}

}  // namespace
}  // namespace velmora::native::screenshot
