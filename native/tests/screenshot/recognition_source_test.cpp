/*
 * Checks what stands between a recognition request and the image it names: the request's fields
 * and path, the kind of file found there, the limits on image size, and the count of images in a
 * PNG. The file cases run on real files in a temporary folder that the fixture creates before the
 * test and deletes after it. A request pairs a path with a session id, and the two must agree
 * before any bytes are returned. The remaining tests need no files, since they work on strings,
 * numbers and bytes built in memory.
 */
#include "screenshot/recognition_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "image/image_frame_count.h"

namespace velmora::native::screenshot {
namespace {

namespace fs = std::filesystem;

// Holds letters as well as digits, so its upper-case spelling is a different string for the
// case-sensitivity rows.
constexpr const char* kSession = "0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b";

class RecognitionSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-recognition.XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, which is why the pattern has to be a
    // modifiable string.
    root = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(root); }

  // A session folder under `root` holding `bytes` as source.png.
  std::string session_file(const std::string& folder, const std::string& bytes) {
    fs::create_directories(root / folder);
    // The stream is a temporary that closes at the end of this statement, so the bytes are written
    // out before the path is handed back.
    std::ofstream(root / folder / "source.png", std::ios::binary) << bytes;
    return (root / folder / "source.png").string();
  }

  fs::path root;
};

// The defaults are valid, so a row can spoil one part of the request and leave the rest in order.
ImageRecognitionRequest request(std::string path, std::string session = kSession, std::int64_t schema = 1) {
  return ImageRecognitionRequest{.schema_version = schema, .session_id = std::move(session), .source_path = std::move(path)};
}

TEST_F(RecognitionSourceTest, RefusesEveryRequestAndFileThatFailsACheck) {
  const std::string good = session_file(kSession, "image bytes");
  const std::string upper_folder = "0F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B";
  session_file(upper_folder, "image bytes");
  session_file("nested/" + std::string(kSession), "image bytes");
  session_file("not-a-uuid", "image bytes");
  fs::create_directories(root / "real" / kSession);
  std::ofstream(root / "real" / kSession / "source.png") << "image bytes";
  // The file behind the link is an ordinary one, so what is wrong with the path through "linked"
  // is the link in its middle.
  fs::create_directory_symlink(root / "real", root / "linked");
  fs::create_directories(root / "link-file" / kSession);
  // Points at the accepted file, so following the link would wrongly succeed.
  fs::create_symlink(good, root / "link-file" / kSession / "source.png");
  fs::create_directories(root / "dir" / kSession / "source.png");
  session_file("empty/" + std::string(kSession), "");
  fs::create_directories(root / "fifo" / kSession);
  // Opening a fifo for reading normally waits for a writer, and none comes here, so a reader that
  // opened it that way would hang the test. The assertion matters because without the fifo the row
  // would pass merely for a missing file.
  ASSERT_EQ(::mkfifo((root / "fifo" / kSession / "source.png").c_str(), 0600), 0);

  struct Case {
    const char* name;
    ImageRecognitionRequest request;
    bool ok;
  };
  const std::string r = root.string();
  // Doubled slashes are accepted, but a "." or ".." component is refused even where the path would
  // lead to a good file. The session id and the name of the file's own folder must match exactly,
  // case included, so both mixed-case rows fail although each folder exists. Folders further up
  // may have any name.
  const Case cases[] = {
      {"an ordinary session file", request(good), true},
      {"a file in a nested session folder", request(r + "/nested/" + kSession + "/source.png"), true},
      {"doubled slashes", request(r + "//" + kSession + "//source.png"), true},
      {"schema 2", request(good, kSession, 2), false},
      {"a session that is not a UUID, folder of the same name", request(r + "/not-a-uuid/source.png", "not-a-uuid"),
       false},
      {"session in upper case, folder in lower case", request(good, upper_folder), false},
      {"session in lower case, folder in upper case", request(r + "/" + upper_folder + "/source.png"), false},
      {"relative path", request(std::string(kSession) + "/source.png"), false},
      {"a dot component", request(r + "/./" + kSession + "/source.png"), false},
      {"a dot-dot component", request(r + "/x/../" + kSession + "/source.png"), false},
      {"name differing in case", request(r + "/" + kSession + "/Source.png"), false},
      {"not directly in the session folder", request(r + "/source.png"), false},
      {"source.png is a link", request(r + "/link-file/" + kSession + "/source.png"), false},
      {"session folder reached through a link", request(r + "/linked/" + kSession + "/source.png"), false},
      {"a directory named source.png", request(r + "/dir/" + kSession + "/source.png"), false},
      {"an empty file", request(r + "/empty/" + kSession + "/source.png"), false},
      {"a fifo", request(r + "/fifo/" + kSession + "/source.png"), false},
      {"a missing file", request(r + "/missing/" + kSession + "/source.png"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = blocking::read_recognition_source(c.request);
    ASSERT_EQ(bytes.has_value(), c.ok);
    if (bytes) {
      EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "image bytes");
    } else {
      // The reason for a refusal is not told apart: a bad schema, a link and a missing file give
      // the same error.
      EXPECT_EQ(bytes.error(), ImageRecognitionError::invalidSource);
    }
  }
}

TEST(RecognitionRequestText, PathLengthCountsBytes) {
  const std::string tail = std::string("/") + kSession + "/source.png";
  // The tail is 48 bytes: a slash, the 36 of the session id and the 11 of "/source.png". One
  // leading slash, the filler and the tail then add up to exactly the limit. Neither path exists
  // on disk, so this check must look at the text alone.
  const std::string longest = "/" + std::string(kMaxRecognitionPathBytes - 1 - tail.size(), 'a') + tail;
  ASSERT_EQ(longest.size(), kMaxRecognitionPathBytes);
  EXPECT_TRUE(check_recognition_request(request(longest)));
  // Two bytes too long but otherwise still a well-formed absolute path, so length is the reason
  // for refusal.
  EXPECT_FALSE(check_recognition_request(request("/a" + longest)));
}

TEST(RecognitionImageSize, LimitsOnSidesAndArea) {
  struct Case {
    std::int64_t width, height;
    bool ok;
  };
  // The area limit is inclusive at 100,000,000 pixels: 10,000 × 10,000 passes and 10,001 × 10,000
  // does not. At the longest allowed side, 32,768 × 3,051 = 99,975,168 passes and 32,768 × 3,052 =
  // 100,007,936 fails. The rows with 32,769 have a tiny area, so they fail on the side limit.
  const Case cases[] = {
      {10'000, 10'000, true}, {10'001, 10'000, false}, {32'768, 3'051, true}, {32'768, 3'052, false},
      {32'769, 1, false},     {1, 32'769, false},      {0, 1, false},         {1, 0, false},
      {1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(check_recognition_image_size(c.width, c.height).has_value(), c.ok);
  }
}

// PNG stores its integers with the highest byte first. The casts keep the low byte of each shifted
// value, so 258 becomes 0, 0, 1, 2.
std::string be32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Chunk CRCs are not read by the counter, so zeros stand in.
std::string chunk(const char* type, const std::string& data) { return be32(data.size()) + type + data + be32(0); }

std::optional<std::size_t> png_count(const std::string& bytes) {
  return image::png_image_count({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

TEST(ImageFrameCount, AnimatedPngCountsItsFrames) {
  const std::string signature = "\x89PNG\r\n\x1a\n";
  // An IHDR holds 13 bytes of data. They are zeros here, so the counter must not depend on the
  // width and height being valid.
  const std::string ihdr = chunk("IHDR", std::string(13, '\0'));
  const std::string idat = chunk("IDAT", "x");
  EXPECT_EQ(png_count(signature + ihdr + idat), 1u);
  // The first number in acTL is the frame count and the second the play count, so the 2 is what
  // must come back.
  EXPECT_EQ(png_count(signature + ihdr + chunk("acTL", be32(2) + be32(0)) + idat), 2u);
  EXPECT_EQ(png_count(signature + ihdr + chunk("acTL", be32(1) + be32(0)) + idat), 1u);
  // An acTL after the image data is not an animation.
  EXPECT_EQ(png_count(signature + ihdr + idat + chunk("acTL", be32(2) + be32(0))), 1u);
  // Ten bytes cover the length, the type and two bytes of data, so the chunk ends early and there
  // is no count to give.
  EXPECT_EQ(png_count(signature + ihdr.substr(0, 10)), std::nullopt);
}

}  // namespace
}  // namespace velmora::native::screenshot
