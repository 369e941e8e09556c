/*
 * Copies a finished render to its destination and checks the result, its permissions and what is
 * left over after a failure. Each test works in a temporary folder with a random name that the
 * fixture removes again. Leftovers are found by looking for names starting with .tmp in the output
 * folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/uuid.h"
#include "editor/commands/render_copy.h"
#include "editor_test_support.h"

namespace velmora::editor::commands {
namespace {

namespace fs = std::filesystem;

struct RenderCopy : ::testing::Test {
  RenderCopy() { fs::create_directories(folder); }
  ~RenderCopy() override { fs::remove_all(root); }

  static void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  std::vector<std::string> hidden_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().native().starts_with(".tmp")) names.push_back(entry.path().filename());
    return names;
  }

  fs::path root = fs::temp_directory_path() / ("velmora-render-copy-" + core::Uuid::v4().to_string());
  fs::path folder = root / "out";
};

TEST_F(RenderCopy, ReplacesTheDestinationWithAPrivateCopyAcrossSeveralBuffers) {
  std::string bytes;
  // Gives 24,593 bytes, 17 more than three times 8192, so the end does not fall on a multiple of
  // 8192. Multiplying by 7 runs through all 256 byte values, zero included.
  for (int i = 0; i < 3 * 8192 + 17; ++i) bytes.push_back(static_cast<char>(i * 7));
  write(root / "render.mp4", bytes);
  write(folder / "clip.mp4", "old content");
  ::chmod((folder / "clip.mp4").c_str(), 0644);

  ASSERT_TRUE(blocking::copy_render_atomically(root / "render.mp4", folder / "clip.mp4").has_value());
  EXPECT_EQ(testing::read_text(folder / "clip.mp4"), bytes);
  struct stat st {};
  ASSERT_EQ(::stat((folder / "clip.mp4").c_str(), &st), 0);
  // The old file was readable by others (0644); its mode must not carry over to the new one.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(hidden_names().empty());
}

TEST_F(RenderCopy, FailuresLeaveNothingBehind) {
  write(root / "render.mp4", "render");
  // A folder already holds this name, and a file cannot be renamed over a folder.
  fs::create_directories(folder / "taken.mp4");
  struct Case {
    const char* name;
    fs::path render;
    fs::path destination;
  } cases[] = {
      {"render missing", root / "absent.mp4", folder / "a.mp4"},
      {"render is a folder", folder, folder / "a.mp4"},
      {"destination folder missing", root / "render.mp4", folder / "none" / "a.mp4"},
      {"destination is a folder", root / "render.mp4", folder / "taken.mp4"},
      {"no file name", root / "render.mp4", fs::path("a.mp4")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto copied = blocking::copy_render_atomically(c.render, c.destination);
    ASSERT_FALSE(copied.has_value());
    EXPECT_EQ(copied.error().message, "The edited video could not be exported safely.");
    EXPECT_TRUE(hidden_names().empty());
    EXPECT_FALSE(fs::exists(folder / "a.mp4"));
  }
}

}  // namespace
}  // namespace velmora::editor::commands
