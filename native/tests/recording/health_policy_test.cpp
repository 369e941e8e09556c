// The storage rule, its measurement of a session folder, and audibility.
#include "recording/health_policy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "support/media_samples.h"

namespace velmora::native::recording {
namespace {

namespace fs = std::filesystem;
using native::testing::TempFolder;
using native::testing::write_file;
using Storage = RecordingStorageHealth;

constexpr std::int64_t kMiB = 1'048'576;

// With R MiB recorded, the rows fit a critical line at the larger of 256 and 2R + 128, and a
// healthy line at the larger of 1024 and 2R + 640. For R = 500 these are 1128 and 1640, and each
// is tested from both sides. For R = 100 the healthy line would be 840, so 1024 holds. A value
// exactly on a line belongs to the better state.
TEST(StoragePolicyTest, TheLinesGrowWithWhatWasRecorded) {
  struct Case {
    std::optional<std::int64_t> free;
    std::int64_t recorded;
    Storage expected;
  };
  const Case cases[] = {
      {300 * kMiB, 0, Storage::low},
      {200 * kMiB, 0, Storage::critical},
      {256 * kMiB, 0, Storage::low},
      {1024 * kMiB, 0, Storage::healthy},
      {327 * kMiB, 100 * kMiB, Storage::critical},
      {328 * kMiB, 100 * kMiB, Storage::low},
      {1024 * kMiB, 100 * kMiB, Storage::healthy},
      {1127 * kMiB, 500 * kMiB, Storage::critical},
      {1128 * kMiB, 500 * kMiB, Storage::low},
      {1639 * kMiB, 500 * kMiB, Storage::low},
      {1640 * kMiB, 500 * kMiB, Storage::healthy},
      // The recorded bytes are capped before they are doubled.
      {4'000'000'000'000'000'000, std::numeric_limits<std::int64_t>::max(), Storage::critical},
      {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), Storage::healthy},
      {std::nullopt, 0, Storage::unknown},
      {-1, 0, Storage::unknown},
      {1024 * kMiB, -1, Storage::unknown},
  };
  for (const auto& c : cases) {
    // The -99 only shows in the trace, for the row without a free count.
    SCOPED_TRACE(::testing::Message() << "free " << c.free.value_or(-99) << " recorded " << c.recorded);
    EXPECT_EQ(RecordingHealthPolicy::storage(c.free, c.recorded), c.expected);
  }
}

class StorageHealthTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(segments); }
  // The free space is handed in, so the result depends on the real folder only through the files
  // found in it.
  Storage measure(std::optional<std::int64_t> free) const {
    return storage_health(folder.path, [=](const fs::path&) { return free; });
  }
  void sized(const std::string& name, std::int64_t bytes) const {
    // The file must exist before resize_file() can grow it. Growing it writes no data, so on file
    // systems with sparse files even 900 MiB takes almost no room.
    write_file((segments / name).string(), "");
    fs::resize_file(segments / name, static_cast<std::uintmax_t>(bytes));
  }

  TempFolder folder;
  fs::path segments = folder.path / "segments";
};

TEST_F(StorageHealthTest, CountsEveryMp4FileInSegments) {
  sized("segment-0000.mp4", 60 * kMiB);
  sized("segment-0001.mp4", 40 * kMiB);  // the one being written counts too
  sized("notes.txt", 900 * kMiB);
  sized("segment-0002.MP4", 900 * kMiB);
  // 60 + 40 MiB put the critical line at 2 × 100 + 128 = 328 MiB. If the text file or the
  // upper-case name counted, the line would be 2,128 MiB or more and the second check would also
  // be critical.
  EXPECT_EQ(measure(327 * kMiB), Storage::critical);
  EXPECT_EQ(measure(328 * kMiB), Storage::low);
}

TEST_F(StorageHealthTest, WhatCannotBeMeasuredIsUnknown) {
  EXPECT_EQ(measure(std::nullopt), Storage::unknown);
  fs::create_symlink("/etc/hostname", segments / "segment-0000.mp4");
  // 10,000 MiB free would be healthy for an empty folder, so here and below the unknown comes from
  // the entry or folder itself: a symbolic link, a directory with an .mp4 name, then no folder.
  EXPECT_EQ(measure(10'000 * kMiB), Storage::unknown);
  fs::remove(segments / "segment-0000.mp4");
  fs::create_directory(segments / "folder.mp4");
  EXPECT_EQ(measure(10'000 * kMiB), Storage::unknown);
  fs::remove_all(segments);
  EXPECT_EQ(measure(10'000 * kMiB), Storage::unknown);
}

// The files are empty and have no .mp4 name, so it is the number of entries that matters: 4,096
// are still measured, one more is not.
TEST_F(StorageHealthTest, MoreThan4096EntriesIsUnknown) {
  for (int i = 0; i < 4096; ++i) write_file((segments / ("f" + std::to_string(i))).string(), "");
  EXPECT_EQ(measure(10'000 * kMiB), Storage::healthy);
  write_file((segments / "one-more").string(), "");
  EXPECT_EQ(measure(10'000 * kMiB), Storage::unknown);
}

TEST(StatvfsFreeBytesTest, AnswersForAFolderAndNotForAMissingOne) {
  TempFolder folder;
  // The -1 makes a missing answer fail the check, while 0 free bytes would pass.
  EXPECT_GE(statvfs_free_bytes(folder.path).value_or(-1), 0);
  EXPECT_EQ(statvfs_free_bytes(folder.path / "missing"), std::nullopt);
}

// Fills frames × channels samples with one value, so the mean square is that value squared
// whatever the channel count. Zero channels or frames give an empty buffer.
AudioBuffer buffer_of(std::int32_t channels, std::int64_t frames, float value) {
  AudioBuffer b;
  b.channels = channels;
  b.sample_rate = 48'000;
  b.samples.assign(static_cast<std::size_t>(frames * channels), value);
  return b;
}

// `quietest` and the next float above it lie on the two sides of 0.000001, which shows that the
// comparison is strict: a mean square at or under the line is not sound.
TEST(AudibilityTest, AMeanSquareAboveAMillionthIsSound) {
  // The loudest level whose mean square does not exceed the line.
  float quietest = 0.001f;
  while (static_cast<double>(quietest) * quietest > 0.000001) quietest = std::nextafter(quietest, 0.0f);
  AudioBuffer nan_sample = buffer_of(2, 256, 0.5f);
  // Sample 7 lies in the part that is examined, and one NaN there makes the buffer inaudible
  // despite its loud level.
  nan_sample.samples[7] = std::nanf("");
  AudioBuffer loud_after_4096 = buffer_of(1, 5000, 0);
  // Only the first 4,096 frames are examined. Here they are silent and the 904 loud ones after
  // them go unseen, just as the NaN at 4,500 below does.
  std::fill(loud_after_4096.samples.begin() + 4096, loud_after_4096.samples.end(), 1.0f);
  AudioBuffer loud_then_nan = buffer_of(1, 5000, 0.5f);
  loud_then_nan.samples[4500] = std::nanf("");

  struct Case {
    const char* name;
    AudioBuffer buffer;
    bool audible;
  };
  const Case cases[] = {
      {"mono tone", buffer_of(1, 512, 0.1f), true},
      {"eight channels", buffer_of(8, 512, 0.1f), true},
      {"nine channels", buffer_of(9, 512, 0.1f), false},
      {"no channels", buffer_of(0, 0, 0.1f), false},
      {"no frames", buffer_of(2, 0, 0.1f), false},
      {"all zero", buffer_of(2, 512, 0), false},
      {"at the line", buffer_of(2, 512, quietest), false},
      {"just above the line", buffer_of(2, 512, std::nextafter(quietest, 1.0f)), true},
      {"a NaN sample", nan_sample, false},
      {"sound only after 4,096 frames", loud_after_4096, false},
      {"a NaN only after 4,096 frames", loud_then_nan, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_audible(c.buffer), c.audible);
  }
}

}  // namespace
}  // namespace velmora::native::recording
