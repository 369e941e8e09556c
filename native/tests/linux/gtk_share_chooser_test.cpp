// The share menu end to end: velmora-native under a private Xvfb, driven by
// xdotool, with a fake application registered in the test's own data folder.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <thread>

#include "platform/image_codec.h"
#include "support/helper_process.h"
#include "support/media_samples.h"
#include "support/xvfb.h"

namespace velmora::native {
namespace {

namespace fs = std::filesystem;

// The exact standard output, newline included. Dismissing the menu and choosing an application
// both report it.
constexpr const char* kCompleted = R"({"data":{"completed":true},"ok":true,"schemaVersion":1})" "\n";

class ShareMenuTest : public ::testing::Test {
 protected:
  // A skip here also keeps the test body from running.
  void SetUp() override {
    if (!xvfb_.running()) GTEST_SKIP() << "Xvfb is not available";
    if (!testing::shell_output("command -v xdotool")) GTEST_SKIP() << "xdotool is not available";
    const fs::path apps = folder_.path / "data" / "applications";
    fs::create_directories(apps);
    const std::string opener = folder_.file("fake-open");
    // The script writes to a .part file and renames it, so opened.txt appears only once it is
    // complete. The test waits for the file to exist and then reads it at once, and would
    // otherwise risk reading a partial path.
    testing::write_file(opener, "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened() + ".part' && mv '" + opened() +
                                    ".part' '" + opened() + "'\n");
    fs::permissions(opener, fs::perms::owner_all);
    testing::write_file((apps / "velmora-fake-viewer.desktop").string(),
                        "[Desktop Entry]\nType=Application\nName=Fake Viewer\nExec=" + opener +
                            " %f\nMimeType=image/png;\n");
    // What update-desktop-database writes; GIO looks types up here.
    testing::write_file((apps / "mimeinfo.cache").string(),
                        "[MIME Cache]\nimage/png=velmora-fake-viewer.desktop;\n");
    image_ = folder_.file("shot.png");
    testing::write_file(image_, *platform::encode_png(testing::pattern_image(16, 16, 3), 1));
  }

  std::string opened() const { return folder_.file("opened.txt"); }

  // Shares the image and presses `keys` once the menu is on screen.
  testing::HelperRun share_pressing(const std::string& keys) {
    // run_helper returns only when the helper has ended, and the helper waits for a key, so it
    // runs on another thread while this one drives the menu.
    auto run = std::async(std::launch::async, [&] {
      return testing::run_helper({"share", "--path", image_},
                                 {.env = {{"DISPLAY", xvfb_.display()},
                                          {"XDG_DATA_HOME", (folder_.path / "data").string()},
                                          {"NO_AT_BRIDGE", "1"}}});
    });
    const std::string x = "DISPLAY=" + xvfb_.display() + " xdotool ";
    // Polls for the visible window for up to 200 * 50 ms = 10 s of sleeping. Keys sent before it
    // appears would be lost.
    for (int i = 0; i < 200 && !testing::shell_output(x + "search --onlyvisible --class velmora-native >/dev/null 2>&1");
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The shell splits `keys` at spaces, so "Down Return" becomes two key presses in order.
    testing::shell_output(x + "key " + keys);
    return run.get();
  }

  testing::Xvfb xvfb_;
  testing::TempFolder folder_;
  std::string image_;
};

// The dismissal runs first, while opened.txt can't exist yet; after the second run its absence
// would prove nothing.
TEST_F(ShareMenuTest, EscapeDismissesAndReturnStartsTheApplication) {
  const auto dismissed = share_pressing("Escape");
  EXPECT_EQ(dismissed.out, kCompleted);
  EXPECT_EQ(dismissed.status, 0);
  EXPECT_FALSE(fs::exists(opened()));

  const auto chosen = share_pressing("Down Return");
  EXPECT_EQ(chosen.out, kCompleted);
  EXPECT_EQ(chosen.status, 0);
  // The viewer is a separate process and may still be writing when the helper has already exited,
  // so the file is awaited.
  for (int i = 0; i < 200 && !fs::exists(opened()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(testing::read_file(opened()), image_);
}

}  // namespace
}  // namespace velmora::native
