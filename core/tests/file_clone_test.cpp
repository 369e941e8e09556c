#include "core/file_clone.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <algorithm>

#include "core/unique_fd.h"

namespace velmora::core {
namespace {

namespace fs = std::filesystem;

fs::path made_folder(const fs::path& under) {
  std::string pattern = (under / "velmora-clone-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Within one file system the kernel copies; from tmpfs to the disk it refuses
// (EXDEV) and the bytes go through the process. Both leave an exact copy,
// whatever the destination held before.
TEST(FileClone, CopiesWithinAndAcrossFileSystems) {
  const fs::path disk = made_folder(fs::temp_directory_path());
  ASSERT_FALSE(disk.empty());
  const fs::path memory = fs::exists("/dev/shm") ? made_folder("/dev/shm") : disk;
  ASSERT_FALSE(memory.empty());
  std::string bytes;
  for (int i = 0; i < 3 * (1 << 20) + 17; ++i) bytes.push_back(static_cast<char>(i * 131 + (i >> 12)));
  for (const fs::path& source_folder : {disk, memory}) {
    SCOPED_TRACE(source_folder.string());
    const fs::path source = source_folder / "render.mp4";
    std::ofstream(source, std::ios::binary) << bytes;
    const fs::path copy = disk / "copy.mp4";
    std::ofstream(copy, std::ios::binary) << "left over from before";
    const UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    const UniqueFd to(::open(copy.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(from && to);
    EXPECT_TRUE(clone_or_copy_file(from.get(), to.get()));
    EXPECT_EQ(contents(copy), bytes);
  }
  fs::remove_all(disk);
  if (memory != disk) fs::remove_all(memory);
}


std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// On one file system the new name shares the source's blocks: a clone where
// the file system has them, else the same inode (ext4, tmpfs). Either way it
// reads the same bytes and nothing is left beside it.
TEST(FileShare, SharesTheBlocksOfTheSource) {
  const fs::path disk = made_folder(fs::temp_directory_path());
  ASSERT_FALSE(disk.empty());
  const fs::path memory = fs::exists("/dev/shm") ? made_folder("/dev/shm") : disk;
  for (const fs::path& folder : {disk, memory}) {
    SCOPED_TRACE(folder.string());
    const fs::path source = folder / "segment-0000.mp4";
    const std::string bytes(5 * 4096 + 3, 'v');
    std::ofstream(source, std::ios::binary) << bytes;
    const fs::path shared = folder / "recording.mp4";
    const auto how = share_file(source, shared);
    ASSERT_TRUE(how.has_value()) << how.error();
    EXPECT_NE(*how, FileSharing::copy);
    EXPECT_EQ(contents(shared), bytes);
    struct stat a{}, b{};
    ASSERT_EQ(::stat(source.c_str(), &a), 0);
    ASSERT_EQ(::stat(shared.c_str(), &b), 0);
    if (*how == FileSharing::hard_link) {
      EXPECT_EQ(a.st_ino, b.st_ino);
    }
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"recording.mp4", "segment-0000.mp4"}));
    // Removing one name leaves the other whole.
    fs::remove(source);
    EXPECT_EQ(contents(shared), bytes);
  }
  fs::remove_all(disk);
  if (memory != disk) fs::remove_all(memory);
}

// What it refuses leaves the target and the folder as they were.
TEST(FileShare, RefusesATakenNameAndAnythingButARegularFile) {
  const fs::path folder = made_folder(fs::temp_directory_path());
  ASSERT_FALSE(folder.empty());
  const fs::path source = folder / "screen.mp4";
  std::ofstream(source, std::ios::binary) << "frames";
  const fs::path taken = folder / "taken.mp4";
  std::ofstream(taken, std::ios::binary) << "mine";
  const fs::path link = folder / "link.mp4";
  fs::create_symlink(source, link);
  const fs::path pipe = folder / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path missing = folder / "missing.mp4";
  struct Case {
    const char* name;
    fs::path from, to;
    int error;
  } cases[] = {
      {"taken", source, taken, EEXIST},
      {"symbolic link", link, folder / "a.mp4", EINVAL},
      {"folder", folder, folder / "b.mp4", EINVAL},
      {"missing", missing, folder / "c.mp4", ENOENT},
  };
  const auto before = names_in(folder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto how = share_file(c.from, c.to);
    ASSERT_FALSE(how.has_value());
    EXPECT_EQ(how.error(), c.error);
    EXPECT_EQ(names_in(folder), before);
  }
  EXPECT_EQ(contents(taken), "mine");
  // A FIFO is refused without blocking on its open.
  const auto fifo = share_file(pipe, folder / "d.mp4");
  EXPECT_FALSE(fifo.has_value());
  EXPECT_EQ(names_in(folder), before);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace velmora::core
