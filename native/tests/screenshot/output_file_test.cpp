/*
 * Checks write_output_file through what it leaves on disk: the file's bytes and permissions, and
 * the names in its folder. Each test works in its own TempFolder, whose listing reveals stray
 * temporary files and whose destructor deletes everything.
 */
#include "screenshot/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velmora::native::screenshot::blocking {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
  fs::path path;
  TempFolder() {
    // mkdtemp overwrites the X's in place, so the pattern has to be a mutable string.
    std::string pattern = (fs::temp_directory_path() / "velmora-output.XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
    // Directory iteration has no set order; sorting lets tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
  }
};

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(OutputFile, ReplacesALinkAtTheOutputInsteadOfWritingThroughIt) {
  TempFolder folder;
  const fs::path victim = folder.path / "victim.txt";
  std::ofstream(victim) << "keep me";
  const fs::path output = folder.path / "shot.png";
  fs::create_symlink(victim, output);

  ASSERT_TRUE(write_output_file(output.string(), "PNG bytes"));
  EXPECT_FALSE(fs::is_symlink(output));
  EXPECT_EQ(read(output), "PNG bytes");
  EXPECT_EQ(read(victim), "keep me");
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"shot.png", "victim.txt"})) << "no temporary file is left";
  // Exactly owner read and write, 0600: an extra group or other bit fails too.
  EXPECT_EQ(fs::status(output).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(OutputFile, AMissingFolderFailsWithoutLeavingAnything) {
  TempFolder folder;
  auto written = write_output_file((folder.path / "gone" / "shot.png").string(), "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(),
            protocol::NativeFailure(protocol::NativeServiceError{protocol::NativeErrorCode::outputFailed,
                                                       "The screenshot could not be written to its temporary output.",
                                                       true}));
  // Empty means that neither the missing "gone" folder nor a temporary file was created beside it.
  EXPECT_TRUE(folder.names().empty());
}

}  // namespace
}  // namespace velmora::native::screenshot::blocking
