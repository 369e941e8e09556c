/*
 * Checks that interleaved stereo floats written to a work file come back unchanged and in place.
 * The first two tests write through a writer, call finish, then open the same path with a separate
 * reader, whose position moves on with each read and is set by seek. The last test covers paths
 * that must be refused. Each test has its own temporary folder, so no files are shared.
 */
#include "linux/sndfile_work_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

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
  // Five samples make two whole frames and two more make a third. Had the odd 0.125 been carried
  // over, the next write would start in the wrong channel.
  EXPECT_EQ((*reader)->length(), 3);
  EXPECT_EQ((*reader)->read(2), (std::vector<float>{0.5f, -0.5f, 0.25f, -0.25f}));
  EXPECT_EQ((*reader)->read(2), (std::vector<float>{1.0f, -1.0f, 0.0f, 0.0f}));
  // The second read asked for frames 2 and 3, but the position stops at the length, not at 4.
  EXPECT_EQ((*reader)->position(), 3);
  ASSERT_TRUE((*reader)->seek(1));
  EXPECT_EQ((*reader)->read(1), (std::vector<float>{0.25f, -0.25f}));
}

// Far more frames than one write or read moves at a time, in odd-sized
// pieces, so every frame crosses the boundaries of the runs kept in memory.
TEST(SndfileWorkFiles, LongFilesKeepEveryFrameInPlaceAcrossBlocksAndSeeks) {
  const TempFolder folder;
  const std::string path = folder.file("voice.caf");
  constexpr std::int64_t kFrames = 100'003;
  const auto sample = [](std::int64_t frame, int channel) {
    // Channel 0 lies in [0, 1) and channel 1 in [-1, 0), so swapped channels cannot compare equal.
    return static_cast<float>(frame % 9973) / 9973.0f - static_cast<float>(channel);
  };
  auto writer = create_work_file(path, 2);
  ASSERT_TRUE(writer);
  for (std::int64_t at = 0; at < kFrames;) {
    const std::int64_t n = std::min<std::int64_t>(kFrames - at, 777);
    std::vector<float> piece;
    for (std::int64_t f = at; f < at + n; ++f) piece.insert(piece.end(), {sample(f, 0), sample(f, 1)});
    ASSERT_TRUE((*writer)->write(piece));
    at += n;
  }
  ASSERT_TRUE((*writer)->finish());

  auto reader = open_work_file(path);
  ASSERT_TRUE(reader);
  ASSERT_EQ((*reader)->length(), kFrames);
  // Reads from wherever the reader stands, so `from` must already be its position.
  const auto expect_frames = [&](std::int64_t from, std::int64_t count) {
    SCOPED_TRACE(from);
    const auto got = (*reader)->read(count);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), static_cast<std::size_t>(2 * count));
    for (std::int64_t f = 0; f < count; ++f) {
      const bool inside = from + f < kFrames;
      ASSERT_EQ((*got)[static_cast<std::size_t>(2 * f)], inside ? sample(from + f, 0) : 0.0f) << f;
      ASSERT_EQ((*got)[static_cast<std::size_t>(2 * f + 1)], inside ? sample(from + f, 1) : 0.0f) << f;
    }
    EXPECT_EQ((*reader)->position(), std::min(from + count, kFrames));
  };
  // The last step starts at 99,840: 163 real frames, then 349 of zeros.
  for (std::int64_t at = 0; at < kFrames; at += 512) expect_frames(at, 512);
  for (const std::int64_t at : {std::int64_t{16'380}, std::int64_t{5}, kFrames - 3}) {
    ASSERT_TRUE((*reader)->seek(at));
    expect_frames(at, 40'000);
  }
}

TEST(SndfileWorkFiles, NeverWritesOverAnExistingEntryOrThroughALink) {
  const TempFolder folder;
  native::testing::write_file(folder.file("voice.caf"), "kept");
  // The link's target does not exist, so a create that followed the link would make elsewhere.caf
  // appear.
  std::filesystem::create_symlink(folder.file("elsewhere.caf"), folder.file("link.caf"));
  EXPECT_FALSE(create_work_file(folder.file("voice.caf"), 1));
  EXPECT_FALSE(create_work_file(folder.file("link.caf"), 1));
  EXPECT_EQ(native::testing::read_file(folder.file("voice.caf")), "kept");
  EXPECT_FALSE(std::filesystem::exists(folder.file("elsewhere.caf")));
  EXPECT_FALSE(open_work_file(folder.file("link.caf")));
}

}  // namespace
}  // namespace velmora::native::linux_platform
