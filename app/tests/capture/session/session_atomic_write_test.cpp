/*
 * Checks atomic_write through what it leaves on disk: on success the target holds the new bytes
 * with private permissions, on failure the old target stays, and in both cases no temporary file
 * remains beside it. Each test works in its own ScratchFolder and lists the folder afterwards.
 */
#include "capture/session/atomic_write.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "session_test_support.h"

namespace velmora::capture::session {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::ScratchFolder;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicWrite, ReplacesTheTargetWithPrivateBytes) {
  ScratchFolder folder;
  fs::path target = folder.path() / "shot.png";
  // Longer than the new bytes, so that a leftover tail would show up in the comparison.
  testing::touch(target, "old content that is longer");
  fs::permissions(target, fs::perms(0644));
  // The explicit length keeps the zero byte and the byte after it; a plain C string would stop
  // after four.
  const std::string bytes("\x89PNG\0\x01", 6);
  ASSERT_TRUE(blocking::atomic_write(target, bytes));
  EXPECT_EQ(read_all(target), bytes);
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"shot.png"});
}

TEST(AtomicWrite, FailuresLeaveTheTargetAndNoTemporaryFile) {
  ScratchFolder folder;
  // A folder in the target's place: the rename cannot replace it.
  fs::create_directory(folder.path() / "busy.png");
  testing::touch(folder.path() / "busy.png" / "inside");
  auto refused = blocking::atomic_write(folder.path() / "busy.png", "bytes");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_json_text(),
            R"({"code":"outputFailed","message":"The screenshot could not be saved.","recoverable":true})");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"busy.png"});
  EXPECT_TRUE(fs::exists(folder.path() / "busy.png" / "inside"));

  EXPECT_EQ(blocking::atomic_write(folder.path() / "missing" / "a.png", "x").error().message,
            "The screenshot could not be saved.");
  // Neither path has a file name, and both get the folder message instead of the save message that
  // a missing parent gives.
  for (const fs::path& nowhere : {fs::path("/"), fs::path("")}) {
    SCOPED_TRACE(nowhere.string());
    EXPECT_EQ(blocking::atomic_write(nowhere, "x").error().message, "The destination folder is unavailable.");
  }
}

}  // namespace
}  // namespace velmora::capture::session
