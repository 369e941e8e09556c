/*
 * Checks what the clipboard service hands to its owner, with a fake owner that records each item
 * and returns a preset answer. Images are written to a temporary folder, copied as PNG and decoded
 * again to compare pixels; videos are copied as references to the file. Refused input must leave
 * the owner uncalled, and each failure reaches the caller as the same error.
 */
#include "screenshot/selection_clipboard_service.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/image_codec.h"
#include "screenshot/file_uri.h"
#include "support/fixture_tool.h"
#include "support/media_samples.h"

namespace velmora::native::screenshot {
namespace {

namespace fs = std::filesystem;
using velmora::native::testing::pattern_image;
using velmora::native::testing::TempFolder;
using velmora::native::testing::write_file;

// The item is recorded before the answer is returned, so even a failing publish leaves a trace.
// publish is const in the interface, which is why the list is mutable.
class FakeClipboardOwner final : public ClipboardOwner {
 public:
  mutable std::vector<ClipboardItem> published;
  std::expected<void, ClipboardOwnerError> answer = {};
  std::expected<void, ClipboardOwnerError> publish(const ClipboardItem& item) const override {
    published.push_back(item);
    return answer;
  }
};

const protocol::NativeResult<void> kRefused = std::unexpected(protocol::NativeFailure{clipboard_failed()});

TEST(ClipboardService, CopiesImageZeroAsStoredIntoAFreshPng) {
  TempFolder folder;
  const image::RasterImage rgba = pattern_image(30, 20, 4);
  write_file(folder.file("a.png"), *platform::encode_png(rgba, 9));
  // Orientation 6 asks for a quarter turn. Applying it would make the 40 by 30 picture 30 wide, so
  // the width of 40 checked at the end shows that the tag was left alone.
  const std::string jpeg = velmora::native::testing::with_exif_orientation(
      *platform::encode_jpeg(pattern_image(40, 30, 3), 90), 6);
  write_file(folder.file("turned.JPG"), jpeg);

  auto owner = std::make_shared<FakeClipboardOwner>();
  SelectionClipboardService service(owner);
  ASSERT_TRUE(service.copy_png(folder.file("a.png")).has_value());
  ASSERT_TRUE(service.copy_png(folder.file("turned.JPG")).has_value());
  ASSERT_EQ(owner->published.size(), 2u);

  for (const auto& item : owner->published) ASSERT_EQ(item.representations.size(), 1u);
  const auto& png = owner->published[0].representations[0];
  EXPECT_EQ(png.type, "image/png");
  EXPECT_EQ(platform::decode_first_image(png.bytes), rgba);
  // The orientation tag is not applied: the pixels stay as the JPEG stores them.
  const auto& turned = owner->published[1].representations[0].bytes;
  EXPECT_EQ(platform::decode_first_image(turned), platform::decode_first_image(jpeg));
  EXPECT_EQ(platform::read_image_info(turned)->width, 40u);
}

TEST(ClipboardService, OtherStillFormatsBecomeThePngOfTheirImageZero) {
  TempFolder folder;
  const std::string source = folder.file("source.png");
  write_file(source, *platform::encode_png(pattern_image(30, 20, 3), 6));
  for (const char* name : {"a.gif", "a.tif", "a.webp", "a.heic"}) {
    SCOPED_TRACE(name);
    // The converter produces the input, and the expected pixels are decoded from that converted
    // file, not from the source, because a lossy format changes them.
    ASSERT_TRUE(velmora::native::testing::run_fixture_tool({velmora::native::testing::kConvert, source, folder.file(name)}));
    auto owner = std::make_shared<FakeClipboardOwner>();
    ASSERT_TRUE(SelectionClipboardService(owner).copy_png(folder.file(name)).has_value());
    ASSERT_EQ(owner->published.size(), 1u);
    const std::string& png = owner->published[0].representations[0].bytes;
    EXPECT_EQ(platform::sniff_image_format(png), platform::ImageFormat::png);
    EXPECT_EQ(platform::decode_first_image(png),
              platform::decode_first_image(velmora::native::testing::read_file(folder.file(name))));
  }
}

TEST(ClipboardService, RefusalsNeverTouchTheClipboard) {
  TempFolder folder;
  write_file(folder.file("a.png"), *platform::encode_png(pattern_image(8, 8, 3), 1));
  write_file(folder.file("empty.png"), "");
  write_file(folder.file("text.png"), "hello");
  fs::create_symlink(folder.file("a.png"), folder.file("link.png"));
  // The lengths are passed because the bytes contain zeros, which would end a plain C string. The
  // literal is split after \x18 since the "f" that follows is a hex digit and would be read as
  // part of the escape.
  write_file(folder.file("movie.mp4"), std::string("\0\0\0\x18" "ftypisom\0\0\0\0", 16));
  write_file(folder.file("CAPS.MP4"), std::string("\0\0\0\x18" "ftypisom", 12));
  // Seven bytes end inside the "ftyp" mark, which fills bytes 4 to 7 of the file.
  write_file(folder.file("short.mp4"), std::string("\0\0\0\x18" "fty", 7));
  write_file(folder.file("text.mp4"), "plain text, not a video");
  write_file(folder.file("movie.mov"), std::string("\0\0\0\x18" "ftypqt  ", 12));
  fs::create_symlink(folder.file("movie.mp4"), folder.file("link.mp4"));

  // The video flag picks the method under test: copy_file when set, copy_png otherwise. The "./"
  // path leads to a real PNG, so its spelling alone must be what gets it refused.
  struct Case {
    const char* name;
    bool video;
    std::string path;
    bool accepted;
  } cases[] = {
      {"png", false, folder.file("a.png"), true},
      {"dot component", false, folder.path.string() + "/./a.png", false},
      {"dot-dot component", false, folder.file("x/../a.png"), false},
      {"empty", false, folder.file("empty.png"), false},
      {"not an image", false, folder.file("text.png"), false},
      {"image link", false, folder.file("link.png"), false},
      {"folder", false, folder.path.string(), false},
      {"mp4", true, folder.file("movie.mp4"), true},
      {"MP4 in capitals", true, folder.file("CAPS.MP4"), true},
      {"fewer than 8 bytes", true, folder.file("short.mp4"), false},
      {"text named mp4", true, folder.file("text.mp4"), false},
      {"QuickTime", true, folder.file("movie.mov"), false},
      {"video link", true, folder.file("link.mp4"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh owner for each case makes the count of published items speak for that case alone.
    auto owner = std::make_shared<FakeClipboardOwner>();
    SelectionClipboardService service(owner);
    const auto result = c.video ? service.copy_file(c.path) : service.copy_png(c.path);
    EXPECT_EQ(result.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(result, kRefused);
    }
    EXPECT_EQ(owner->published.size(), c.accepted ? 1u : 0u);
  }
}

TEST(ClipboardService, AFileIsOneReferenceInTwoForms) {
  TempFolder folder;
  const std::string path = folder.file("my clip #1.mp4");
  write_file(path, std::string("\0\0\0\x18" "ftypisom", 12));
  auto owner = std::make_shared<FakeClipboardOwner>();
  ASSERT_TRUE(SelectionClipboardService(owner).copy_file(path).has_value());
  // The space becomes %20 and # becomes %23. The folder's own path is put in unencoded, so it has
  // to consist of characters that need no encoding.
  const std::string uri = "file://" + folder.path.string() + "/my%20clip%20%231.mp4";
  // The two forms differ in framing: the URI list ends its line with CR LF, while the other starts
  // with the word "copy" on its own line and has no closing newline.
  EXPECT_EQ(owner->published, (std::vector<ClipboardItem>{{{{"text/uri-list", uri + "\r\n"},
                                                             {"x-special/gnome-copied-files", "copy\n" + uri}}}}));
}

TEST(ClipboardService, AnOwnerThatCannotTakeTheClipboardFailsTheCopy) {
  TempFolder folder;
  write_file(folder.file("a.png"), *platform::encode_png(pattern_image(8, 8, 3), 1));
  auto owner = std::make_shared<FakeClipboardOwner>();
  owner->answer = std::unexpected(ClipboardOwnerError::displayUnavailable);
  // The owner's particular error is not passed on; the caller gets the same failure as for a bad
  // file.
  EXPECT_EQ(SelectionClipboardService(owner).copy_png(folder.file("a.png")), kRefused);
}

TEST(FileUri, PercentEncodesAllButUnreservedBytes) {
  struct Case {
    const char* path;
    const char* uri;
  } cases[] = {
      {"/home/a/clip.mp4", "file:///home/a/clip.mp4"},
      {"/a b/%x?#.mp4", "file:///a%20b/%25x%3F%23.mp4"},
      {"/caf\xC3\xA9/~v_1-2.mp4", "file:///caf%C3%A9/~v_1-2.mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_uri(c.path), c.uri);
  }
}

}  // namespace
}  // namespace velmora::native::screenshot
