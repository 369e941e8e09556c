/*
 * Runs two path validators, one for sharing and one for file copies, over real files in a
 * temporary folder. The first test varies name and content, where the two may disagree; the second
 * varies the path and the kind of file, where they must agree. An accepted path shows as a result
 * that holds a value.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "../../history_test_support.h"
#include "shell/shares/media_checks.h"

namespace velmora::shell::shares {
namespace {

namespace fs = std::filesystem;
using history::test_support::TempFolder;
using history::test_support::write_file;

// The length is given because the bytes contain NULs; without it the string would end after the
// first eight.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12);
const std::string kJpeg("\xFF\xD8\xFF\xE0", 4);

TEST(ShareChecks, ExtensionAndLeadingBytesMustAgree) {
  TempFolder temp;
  struct Case {
    const char* name;
    std::string bytes;
    bool shares;
    bool copies;
  };
  // Each hex escape is closed before "ftyp" because f is a hex digit and would be read as part of
  // the escape. GIF89ax, at seven bytes, may be shared but not copied, while the eight-byte
  // GIF87axx passes both.
  const Case cases[] = {
      {"A.PNG", kPng, true, false},
      {"a.png", kJpeg, false, false},
      {"b.JpEg", kJpeg, true, false},
      {"c.jpg", kPng, false, false},
      {"seven.gif", "GIF89ax", true, false},
      {"eight.gif", "GIF87axx", true, true},
      {"cut.gif", "GIF89", false, false},
      {"clip.mp4", std::string("\0\0\0\x18" "ftypisom", 12), true, true},
      {"clip2.mp4", std::string("\0\0\0\x18" "moov", 8), false, false},
      {"x.heic", std::string("\0\0\0\x18" "ftypheic", 12), true, false},
      {"y.heic", std::string("\0\0\0\x18" "ftypmif1", 12), true, false},
      {"z.heic", std::string("\0\0\0\x18" "ftypheix", 12), true, false},
      {"w.heic", std::string("\0\0\0\x18" "ftypavif", 12), false, false},
      {"empty.png", "", false, false},
      {"notes.txt", "GIF89axx", false, false},
      {".gif", "GIF89axx", false, false},
      {"noextension", kPng, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write_file(temp.file(c.name), c.bytes);
    EXPECT_EQ(validate_share_media_path(path).has_value(), c.shares);
    EXPECT_EQ(validate_file_copy_path(path).has_value(), c.copies);
  }
}

TEST(ShareChecks, PathsMustBePlainAndNameTheFileItself) {
  TempFolder temp;
  // Eight bytes of GIF satisfy both validators, so one expected value per path can serve for the
  // two.
  const std::string gif = write_file(temp.file("real.gif"), "GIF89axx");
  fs::create_directory(temp.path() / "sub");
  fs::create_symlink(gif, temp.path() / "link.gif");
  fs::create_directory(temp.path() / "folder.gif");
  ASSERT_EQ(::mkfifo(temp.file("pipe.gif").c_str(), 0600), 0);
  const std::string root = temp.path().string();
  struct Case {
    std::string path;
    bool accepted;
  };
  // The path text is judged as well as its target: "/sub/.." leads back to the accepted file and
  // is still refused, while "/./" and a doubled slash are allowed. The link is refused although it
  // points to that same file.
  const Case cases[] = {
      {gif, true},
      {root + "/./real.gif", true},
      {root + "//real.gif", true},
      {root + "/sub/../real.gif", false},
      {"real.gif", false},
      {root + "/link.gif", false},
      {root + "/folder.gif", false},
      // Refused without blocking in the open.
      {root + "/pipe.gif", false},
      {root + "/absent.gif", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(validate_share_media_path(c.path).has_value(), c.accepted);
    EXPECT_EQ(validate_file_copy_path(c.path).has_value(), c.accepted);
  }
}

}  // namespace
}  // namespace velmora::shell::shares
