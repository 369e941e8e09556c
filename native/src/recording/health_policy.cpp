/*
 * Rates the free disk space against what has been recorded, and tells sound from silence in an
 * audio buffer. storage_health() asks the probe for free space, adds up the MP4 files of the
 * session and passes both figures to storage(), which only does arithmetic. Whatever cannot be
 * measured gives unknown, not low or critical. is_audible() is independent of the rest.
 */
#include "recording/health_policy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

namespace velmora::native::recording {

namespace {

constexpr std::int64_t kMiB = 1'048'576;
constexpr std::int64_t kMostRecordedBytes = 2'305'843'009'213'693'951;  // doubling stays in 64 bits
constexpr std::size_t kMostSegmentEntries = 4'096;
constexpr std::int64_t kMostAnalysedFrames = 4'096;

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

namespace RecordingHealthPolicy {

RecordingStorageHealth storage(std::optional<std::int64_t> free_bytes, std::int64_t source_bytes) {
  if (!free_bytes || *free_bytes < 0 || source_bytes < 0) return RecordingStorageHealth::unknown;
  const std::int64_t free = *free_bytes;
  const std::int64_t recorded = std::min(source_bytes, kMostRecordedBytes);
  const std::int64_t reserve = 2 * recorded;
  // The limits meet without a jump: at 64 MiB recorded, 2 x 64 + 128 is the fixed 256 MiB, and at
  // 192 MiB, 2 x 192 + 640 is the fixed 1024 MiB. With 100 MiB recorded, critical is below 328 MiB
  // and low below 1024 MiB.
  if (recorded >= 64 * kMiB) {
    if (free < reserve + 128 * kMiB) return RecordingStorageHealth::critical;
    if (recorded >= 192 * kMiB)
      return free < reserve + 640 * kMiB ? RecordingStorageHealth::low : RecordingStorageHealth::healthy;
  } else if (free < 256 * kMiB) {
    return RecordingStorageHealth::critical;
  }
  return free < 1024 * kMiB ? RecordingStorageHealth::low : RecordingStorageHealth::healthy;
}

}  // namespace RecordingHealthPolicy

bool is_audible(const AudioBuffer& buffer) {
  if (buffer.channels < 1 || buffer.channels > 8) return false;
  const std::int64_t frames = std::min(buffer.frame_count(), kMostAnalysedFrames);
  if (frames < 1) return false;
  const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(buffer.channels);
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double sample = buffer.samples[i];
    // One NaN or infinity makes the whole buffer count as silent, however loud the samples before
    // it.
    if (!std::isfinite(sample)) return false;
    sum += sample * sample;
  }
  // Comparing the mean square saves a square root: a steady 0.002 gives 0.000004 and is audible,
  // 0.0005 gives 0.00000025 and is not.
  return sum / static_cast<double>(count) > 0.000001;
}

std::optional<std::int64_t> statvfs_free_bytes(const std::filesystem::path& folder) {
  struct statvfs vfs {};
  if (::statvfs(folder.c_str(), &vfs) != 0) return std::nullopt;
  // The product of two 64-bit counts can exceed 64 bits, so it is formed in 128 and then capped.
  const unsigned __int128 bytes = static_cast<unsigned __int128>(vfs.f_bavail) * vfs.f_frsize;
  return static_cast<std::int64_t>(std::min<unsigned __int128>(bytes, INT64_MAX));
}

RecordingStorageHealth storage_health(const std::filesystem::path& session_directory,
                                      const FreeSpaceProbe& free_space) {
  const auto free_bytes = free_space(session_directory);
  if (!free_bytes) return RecordingStorageHealth::unknown;

  const std::filesystem::path segments = session_directory / "segments";
  // O_NOFOLLOW makes the open fail if "segments" itself is a symbolic link.
  const int dir_fd = ::open(segments.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return RecordingStorageHealth::unknown;
  // On success the stream owns dir_fd and closedir() closes it; only the failure path closes it by
  // hand.
  const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(dir_fd));
  if (!dir) {
    ::close(dir_fd);
    return RecordingStorageHealth::unknown;
  }
  std::size_t entries = 0;
  std::int64_t recorded = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Counts entries of every kind, which bounds the work of one check.
    if (++entries > kMostSegmentEntries) return RecordingStorageHealth::unknown;
    // Only the extension counts, exactly "mp4"; a bare ".mp4" has none.
    const auto dot = name.rfind('.');
    // "take.mp4" counts; "take.mp4.part" and "TAKE.MP4" do not.
    if (dot == std::string_view::npos || dot == 0 || name.substr(dot + 1) != "mp4") continue;
    struct stat st {};
    // A file removed since readdir() also ends here, as a partial sum would understate the need.
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      return RecordingStorageHealth::unknown;
    // Tests the room left before adding, so the sum stops at the maximum instead of overflowing.
    recorded = st.st_size > INT64_MAX - recorded ? INT64_MAX : recorded + st.st_size;
  }
  return RecordingHealthPolicy::storage(free_bytes, recorded);
}

}  // namespace velmora::native::recording
