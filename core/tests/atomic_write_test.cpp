/*
 * Tests atomic writes and copies on real files, in a fresh temporary folder for each test. Besides
 * the destination's content, tests compare the folder's full listing, which would reveal a
 * temporary file left behind.
 */
#include "core/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace velmora::core::atomic_write {
namespace {

namespace fs = std::filesystem;

class AtomicWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-atomic-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds the
    // real name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string path(const char* name) const { return (folder / name).string(); }

  // The stream is a temporary and closes at the end of the statement, so the bytes are in the file
  // before the next step reads it.
  static void put(const std::string& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  static std::string get(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting makes the listings comparable.
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path folder;
};

// The span only borrows the text, which must outlive the call it is passed to.
std::span<const std::byte> bytes_of(std::string_view s) { return std::as_bytes(std::span(s.data(), s.size())); }

TEST_F(AtomicWriteTest, ReplacesTheDestinationOwnerOnly) {
  // Longer than the new content, so an overwrite without truncation would leave a visible tail.
  put(path("out.bin"), "old content that is longer");
  ASSERT_TRUE(write_file(path("out.bin"), bytes_of("new")).has_value());
  EXPECT_EQ(get(path("out.bin")), "new");
  struct stat st{};
  ASSERT_EQ(::stat(path("out.bin").c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(names(), std::vector<std::string>{"out.bin"});
}

TEST_F(AtomicWriteTest, CopiesLargeFilesThroughTheBuffer) {
  // That is 24593 bytes, not a multiple of 8192, so the copy has an odd tail to carry over.
  std::string big(3 * 8192 + 17, '\0');
  // As 31 is odd, every 256 bytes in a row take all byte values, zeros and line breaks included.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
  put(path("source"), big);
  ASSERT_TRUE(copy_file(path("source"), path("copy")).has_value());
  EXPECT_EQ(get(path("copy")), big);
}

TEST_F(AtomicWriteTest, AFailedCopyLeavesNoTemporaryFileAndTheOldDestination) {
  put(path("dest"), "keep me");
  fs::create_directory(path("not-a-file"));
  // Opening a folder succeeds and reading it fails: the failure comes after the
  // temporary file exists.
  auto copied = copy_file(path("not-a-file"), path("dest"));
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error(), AtomicWriteError::write);
  EXPECT_EQ(get(path("dest")), "keep me");
  // Only the two entries made above remain, so the temporary file was removed.
  EXPECT_EQ(names(), (std::vector<std::string>{"dest", "not-a-file"}));
}

TEST_F(AtomicWriteTest, RefusesWhatCannotBeWritten) {
  EXPECT_EQ(write_file("relative-name", bytes_of("x")).error(), AtomicWriteError::no_parent_folder);
  EXPECT_EQ(copy_file(path("absent"), path("dest")).error(), AtomicWriteError::open_source);
  // A missing parent folder is not created; the failure shows when the temporary file is made.
  EXPECT_EQ(write_file(path("no-folder/dest"), bytes_of("x")).error(), AtomicWriteError::create_temporary);
}

}  // namespace
}  // namespace velmora::core::atomic_write
