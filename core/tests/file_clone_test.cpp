#include "core/file_clone.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace
}  // namespace velmora::core
