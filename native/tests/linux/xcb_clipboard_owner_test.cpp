// The clipboard owner end to end: velmora-native copies under a private Xvfb,
// xclip pastes.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/image_codec.h"
#include "screenshot/file_uri.h"
#include "support/helper_process.h"
#include "support/media_samples.h"
#include "support/xvfb.h"

namespace velmora::native {
namespace {

constexpr const char* kCompleted = R"({"data":{"completed":true},"ok":true,"schemaVersion":1})" "\n";
constexpr const char* kClipboardFailed =
    R"({"error":{"code":"clipboardFailed","message":"The screenshot could not be copied to the clipboard.","recoverable":true},"ok":false,"schemaVersion":1})"
    "\n";

// Noise does not compress, so the PNG outgrows one property and travels by INCR.
image::RasterImage noise_image(std::uint32_t width, std::uint32_t height) {
  image::RasterImage image = testing::pattern_image(width, height, 3);
  std::mt19937 random(7);
  for (auto& sample : image.pixels) sample = static_cast<std::uint8_t>(random());
  return image;
}

class ClipboardOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb_.running()) GTEST_SKIP() << "Xvfb is not available";
    if (!testing::shell_output("command -v xclip")) GTEST_SKIP() << "xclip is not available";
  }

  testing::HelperRun helper(const std::string& command, const std::string& path) {
    return testing::run_helper({command, "--path", path}, {.env = {{"DISPLAY", xvfb_.display()}}});
  }

  std::optional<std::string> paste(const std::string& target) {
    return testing::shell_output("DISPLAY=" + xvfb_.display() + " xclip -o -selection clipboard -t " + target +
                                 " 2>/dev/null");
  }

  testing::Xvfb xvfb_;
  testing::TempFolder folder_;
};

TEST_F(ClipboardOwnerTest, ServesTheCopiedItemUntilAnotherClientTakesTheClipboard) {
  const image::RasterImage image = noise_image(400, 300);
  const std::string png = *platform::encode_png(image, 1);
  ASSERT_GT(png.size(), 256u * 1024u);
  testing::write_file(folder_.file("shot.png"), png);

  // run_helper reads until every holder of the reply pipe closed it: the
  // owner that stays behind holds none.
  const auto copied = helper("copy", folder_.file("shot.png"));
  EXPECT_EQ(copied.out, kCompleted);
  EXPECT_EQ(copied.status, 0);
  EXPECT_EQ(paste("TARGETS"), "TARGETS\nTIMESTAMP\nimage/png\n");
  const auto pasted = paste("image/png");
  ASSERT_TRUE(pasted.has_value());
  EXPECT_EQ(platform::decode_first_image(*pasted), image);

  // A refused copy leaves the previous item served: an empty file is refused
  // before any owner starts, a cut one only once the next owner was readying.
  testing::write_file(folder_.file("empty.png"), "");
  testing::write_file(folder_.file("cut.png"), png.substr(0, png.size() / 2));
  for (const char* name : {"empty.png", "cut.png"}) {
    SCOPED_TRACE(name);
    const auto refused = helper("copy", folder_.file(name));
    EXPECT_EQ(refused.out, kClipboardFailed);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(paste("image/png"), pasted);
  }

  // A second copy replaces the first owner.
  const std::string video = folder_.file("clip one.mp4");
  testing::write_file(video, std::string("\0\0\0\x18" "ftypisom\0\0\0\0", 16));
  EXPECT_EQ(helper("copy-file", video).out, kCompleted);
  const std::string uri = screenshot::file_uri(video);
  EXPECT_EQ(paste("TARGETS"), "TARGETS\nTIMESTAMP\ntext/uri-list\nx-special/gnome-copied-files\n");
  EXPECT_EQ(paste("text/uri-list"), uri + "\r\n");
  EXPECT_EQ(paste("x-special/gnome-copied-files"), "copy\n" + uri);
  EXPECT_FALSE(paste("image/png").has_value());

  ASSERT_TRUE(testing::shell_output("printf x | DISPLAY=" + xvfb_.display() +
                                    " xclip -selection clipboard >/dev/null 2>&1"));
  EXPECT_EQ(paste("UTF8_STRING"), "x");
}

// The owners serving the file copied from `path`: live processes whose command line names it.
std::vector<pid_t> owners_of(const std::string& path) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that ends between the listing and the read fails the read
    // (ESRCH, which libstdc++ throws from the stream buffer): it owns nothing.
    std::string words;
    std::string text;
    try {
      std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
      words.assign(std::istreambuf_iterator<char>(cmdline), {});
      std::ifstream stat(entry.path() / "stat");
      text.assign(std::istreambuf_iterator<char>(stat), {});
    } catch (const std::ios_base::failure&) {
      continue;
    }
    const auto state = text.rfind(") ");
    if (state == std::string::npos || text[state + 2] == 'Z') continue;
    if (words.find(path) != std::string::npos) found.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return found;
}

// A hang guard, not a measure: whether the owners of `path` are gone within `limit`.
bool all_end_within(const std::string& path, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!owners_of(path).empty()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The owner keeps what it serves (the copied file may go), leaves once
// another program takes the clipboard, and ends on SIGTERM even when the
// program that started the copy ignored it: a launcher's ignored signals
// survive exec into the helper and fork into its owner.
TEST_F(ClipboardOwnerTest, TheOwnerHoldsItsItemAndEndsWhenTakenOrTerminated) {
  const std::string png = *platform::encode_png(noise_image(64, 48), 1);
  const std::string first = folder_.file("session one/rendered.png");
  const std::string second = folder_.file("session two/rendered.png");
  for (const auto& path : {first, second}) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testing::write_file(path, png);
  }
  const auto copy_ignoring_term = [&](const std::string& path) {
    return testing::shell_output("DISPLAY=" + xvfb_.display() + " sh -c \"trap '' TERM INT HUP; exec '" +
                                 VELMORA_NATIVE_BINARY + "' copy --path '" + path + "'\" 2>/dev/null");
  };

  ASSERT_EQ(copy_ignoring_term(first), std::optional<std::string>(kCompleted));
  ASSERT_EQ(owners_of(first).size(), 1u);
  std::filesystem::remove_all(std::filesystem::path(first).parent_path());
  EXPECT_EQ(paste("image/png"), png);
  ::kill(owners_of(first).front(), SIGTERM);
  EXPECT_TRUE(all_end_within(first, std::chrono::seconds(5)));

  ASSERT_EQ(copy_ignoring_term(second), std::optional<std::string>(kCompleted));
  ASSERT_EQ(owners_of(second).size(), 1u);
  ASSERT_TRUE(testing::shell_output("printf taken | DISPLAY=" + xvfb_.display() +
                                    " xclip -selection clipboard >/dev/null 2>&1"));
  EXPECT_TRUE(all_end_within(second, std::chrono::seconds(5)));
  EXPECT_EQ(paste("UTF8_STRING"), "taken");
}

TEST_F(ClipboardOwnerTest, WithoutADisplayTheCopyFails) {
  testing::write_file(folder_.file("shot.png"), *platform::encode_png(testing::pattern_image(8, 8, 3), 1));
  const auto run = testing::run_helper({"copy", "--path", folder_.file("shot.png")},
                                       {.env = {{"DISPLAY", ":9999"}}});
  EXPECT_EQ(run.out, kClipboardFailed);
  EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace velmora::native
