/*
 * Checks which files may be shared and what happens once the chooser is involved. A path is
 * validated first; then the applications are loaded, the menu is shown and the chosen application
 * is launched, with each step depending on the one before. A fake chooser follows a script and
 * writes its calls into it, so a test can compare both the result and how far the service got.
 */
#include "screenshot/chooser_share_service.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/image_codec.h"
#include "support/media_samples.h"

namespace velmora::native::screenshot {
namespace {

namespace fs = std::filesystem;
using velmora::native::testing::pattern_image;
using velmora::native::testing::TempFolder;
using velmora::native::testing::write_file;

// Both the instructions for the fake chooser and its log. It belongs to the test because the
// chooser is handed over to the service and is gone by the time the calls are checked.
struct ChooserScript {
  std::vector<std::string> applications{"Viewer"};
  ShareChoice choice;
  bool launches = true;
  // What the service asked for.
  std::vector<std::string> calls;
};

class FakeShareChooser final : public ShareChooser {
 public:
  // Keeps a reference, so the script has to outlive the chooser.
  explicit FakeShareChooser(ChooserScript& script) : script_(script) {}
  std::vector<std::string> load_applications(const std::string& path) override {
    script_.calls.push_back("load " + path);
    return script_.applications;
  }
  ShareChoice choose(const std::string& title) override {
    script_.calls.push_back("choose " + title);
    return script_.choice;
  }
  bool launch(std::size_t application, const std::string& path) override {
    script_.calls.push_back("launch " + std::to_string(application) + " " + path);
    return script_.launches;
  }

 private:
  ChooserScript& script_;
};

// The service lives for this one call, while the script stays with the caller.
protocol::NativeResult<void> share(ChooserScript& script, const std::string& path) {
  return ChooserShareService(std::make_unique<FakeShareChooser>(script)).share_image(path);
}

TEST(ShareService, AcceptsOneDecodableImageOrAnMp4) {
  TempFolder folder;
  const std::string png = *platform::encode_png(pattern_image(8, 8, 3), 1);
  write_file(folder.file("a.png"), png);
  write_file(folder.file("A.PNG"), png);
  write_file(folder.file("photo.jpeg"), *platform::encode_jpeg(pattern_image(8, 8, 3), 80));
  // The explicit length is needed because the leading zero bytes would end an ordinary C string.
  // The literal is split after \x18 because the "f" of "ftyp" would otherwise be read as another
  // hex digit.
  write_file(folder.file("v.mp4"), std::string("\0\0\0\x18" "ftypisom", 12));
  write_file(folder.file("x.mp4"), "not a video at all");
  // Just five bytes, so the file ends inside the "ftyp" mark that the check looks for.
  write_file(folder.file("tiny.mp4"), std::string("\0\0\0\x18" "f", 5));
  write_file(folder.file("a.gif"), "GIF89a");
  write_file(folder.file("movie.mov"), std::string("\0\0\0\x18" "ftypqt  ", 12));
  write_file(folder.file("noext"), png);
  write_file(folder.file("empty.png"), "");
  write_file(folder.file("broken.png"), png.substr(0, 60));
  // Two frames by the APNG animation-control chunk placed right after IHDR.
  std::string animated = png;
  // Offset 33 is the end of IHDR: 8 bytes of signature plus 25 of chunk. The 20 inserted bytes are
  // a length of 8, the type, 2 frames, 0 plays and four zeros in the checksum's place.
  animated.insert(33, std::string("\0\0\0\x08" "acTL\0\0\0\x02\0\0\0\0" "\0\0\0\0", 20));
  write_file(folder.file("animated.png"), animated);
  // Leads to an image that is accepted under its own name, so the link itself is the reason for
  // refusal.
  fs::create_symlink(folder.file("a.png"), folder.file("link.png"));
  fs::create_directory(folder.file("dir.png"));

  struct Case {
    std::string path;
    bool accepted;
  } cases[] = {
      {folder.file("a.png"), true},          {folder.file("A.PNG"), true},
      {folder.file("photo.jpeg"), true},     {folder.file("v.mp4"), true},
      {folder.file("x.mp4"), false},         {folder.file("tiny.mp4"), false},
      {folder.file("a.gif"), false},         {folder.file("movie.mov"), false},
      {folder.file("noext"), false},         {folder.file("empty.png"), false},
      {folder.file("broken.png"), false},    {folder.file("animated.png"), false},
      {folder.file("link.png"), false},      {folder.file("dir.png"), false},
      {folder.file("none.png"), false},      {folder.path.string() + "/./a.png", false},
      {folder.file("dir.png/../a.png"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(validated_share_path(c.path).has_value(), c.accepted);
  }
}

TEST(ShareService, DismissalSucceedsAndAChoiceMustStart) {
  TempFolder folder;
  const std::string path = folder.file("shot.png");
  write_file(path, *platform::encode_png(pattern_image(8, 8, 3), 1));
  using Outcome = ShareChoice::Outcome;
  const std::vector<std::string> viewer{"Viewer"};
  struct Case {
    const char* name;
    std::vector<std::string> applications;
    ShareChoice choice;
    bool launches;
    // No value means success. Closing the menu without a choice belongs there, while a chosen
    // application that does not start is sharingFailed.
    std::optional<protocol::ShareServiceError> expected;
    // The exact calls in order. With no application the service stops after "load", even though
    // the script has a choice ready. The menu's title is the file name without its folder.
    std::vector<std::string> calls;
  } cases[] = {
      {"dismissed", viewer, {Outcome::dismissed, 0}, true, std::nullopt, {"load " + path, "choose shot.png"}},
      {"chosen", viewer, {Outcome::chosen, 0}, true, std::nullopt,
       {"load " + path, "choose shot.png", "launch 0 " + path}},
      {"did not start", viewer, {Outcome::chosen, 0}, false, protocol::ShareServiceError::sharingFailed,
       {"load " + path, "choose shot.png", "launch 0 " + path}},
      {"no application", {}, {Outcome::chosen, 0}, true, protocol::ShareServiceError::presentationFailed, {"load " + path}},
      {"menu not shown", viewer, {Outcome::notShown, 0}, true, protocol::ShareServiceError::presentationFailed,
       {"load " + path, "choose shot.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new script for each case, so the log starts empty.
    ChooserScript script{c.applications, c.choice, c.launches, {}};
    const auto result = share(script, path);
    if (c.expected) {
      EXPECT_EQ(result, std::unexpected(protocol::NativeFailure{*c.expected}));
    } else {
      EXPECT_TRUE(result.has_value());
    }
    EXPECT_EQ(script.calls, c.calls);
  }
}

TEST(ShareService, ARefusedFileShowsNoMenu) {
  ChooserScript script;
  EXPECT_EQ(share(script, "/nowhere/a.png"), std::unexpected(protocol::NativeFailure{protocol::ShareServiceError::invalidImage}));
  // An empty log shows that validation comes first: not even the list of applications was loaded.
  EXPECT_TRUE(script.calls.empty());
}

}  // namespace
}  // namespace velmora::native::screenshot
