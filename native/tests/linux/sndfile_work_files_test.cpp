#include "linux/sndfile_work_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/media_samples.h"

namespace velmora::native::linux_platform {
namespace {

using native::testing::TempFolder;

TEST(SndfileWorkFiles, StereoFramesRoundTripAndReadsPastTheEndAreZero) {
  const TempFolder folder;
  const std::string path = folder.file("system.caf");
  auto writer = create_work_file(path, 2);
  ASSERT_TRUE(writer);
  ASSERT_TRUE((*writer)->write(std::vector<float>{0.5f, -0.5f, 0.25f, -0.25f, 0.125f}));  // the odd sample is ignored
  ASSERT_TRUE((*writer)->write(std::vector<float>{1.0f, -1.0f}));
  ASSERT_TRUE((*writer)->finish());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto reader = open_work_file(path);
  ASSERT_TRUE(reader);
  EXPECT_EQ((*reader)->channels(), 2);
  EXPECT_EQ((*reader)->length(), 3);
  EXPECT_EQ((*reader)->read(2), (std::vector<float>{0.5f, -0.5f, 0.25f, -0.25f}));
  EXPECT_EQ((*reader)->read(2), (std::vector<float>{1.0f, -1.0f, 0.0f, 0.0f}));
  EXPECT_EQ((*reader)->position(), 3);
  ASSERT_TRUE((*reader)->seek(1));
  EXPECT_EQ((*reader)->read(1), (std::vector<float>{0.25f, -0.25f}));
}

TEST(SndfileWorkFiles, NeverWritesOverAnExistingEntryOrThroughALink) {
  const TempFolder folder;
  native::testing::write_file(folder.file("voice.caf"), "kept");
  std::filesystem::create_symlink(folder.file("elsewhere.caf"), folder.file("link.caf"));
  EXPECT_FALSE(create_work_file(folder.file("voice.caf"), 1));
  EXPECT_FALSE(create_work_file(folder.file("link.caf"), 1));
  EXPECT_EQ(native::testing::read_file(folder.file("voice.caf")), "kept");
  EXPECT_FALSE(std::filesystem::exists(folder.file("elsewhere.caf")));
  EXPECT_FALSE(open_work_file(folder.file("link.caf")));
}

}  // namespace
}  // namespace velmora::native::linux_platform
