#pragma once
// Joins the tracks of finalized segments into the session's track files and
// share video. Every output is written under a private temporary name and only
// then moved to its final name, so a final name always holds a whole file.
//
// Where two outputs hold the same bytes (a lone segment as the share video, a
// lone video-only segment as screen.mp4) MergeMedia::share_file gives the second
// name the first one's blocks through core::share_file: FICLONE where the file
// system has it, else a hard link (every writer of the session folder replaces
// files by rename and never writes one in place, so a shared inode never changes
// under the other name), else a copy. When segment parameters differ, a track is
// re-encoded alone (linux/media/av_merge_reencode) while the others are copied;
// an audio track file whose copy fails anyway is made again with every sample
// encoded (MergeMedia::reencode).

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "recording/merge_media.h"

namespace velmora::native::recording {

enum class RecordingMergeError { noSegments, invalidSegment, missingVideo, compositionFailed, exportFailed };

template <class T>
using MergeResult = std::expected<T, RecordingMergeError>;

// The slot of one segment on the joined timeline, in seconds.
struct RecordingMergeInsertion {
  double start = 0;
  double duration = 0;
  bool operator==(const RecordingMergeInsertion&) const = default;
};

// The segments laid back to back from zero, with no gap and no overlap.
struct RecordingMergePlan {
  std::vector<RecordingMergeInsertion> insertions;

  static MergeResult<RecordingMergePlan> make(const std::vector<double>& segment_durations);
};

class RecordingMerger {
 public:
  explicit RecordingMerger(std::shared_ptr<const MergeMedia> media) : media_(std::move(media)) {}

  // Each returns the size of the finished output in bytes. Blocking.
  MergeResult<std::int64_t> merge_video_track(const std::vector<std::string>& segments, const std::string& output,
                                              std::int64_t video_track_index) const;
  MergeResult<std::int64_t> merge_audio(const std::vector<std::string>& segments, const std::string& output,
                                        std::int64_t audio_track_index) const;
  // The share video from the segments: their first video track and the listed audio tracks.
  MergeResult<std::int64_t> merge_share_video(const std::vector<std::string>& segments,
                                              const std::vector<std::int64_t>& audio_track_indices,
                                              const std::string& output) const;
  // The share video from the screen track file and up to two audio track files.
  MergeResult<std::int64_t> merge_share_video_from_tracks(const std::string& screen,
                                                          const std::vector<std::string>& audio_files,
                                                          const std::string& output) const;
  MergeResult<std::int64_t> clone_or_copy_media(const std::string& source, const std::string& output) const;

  // The size of a regular, non-empty file that is not a link.
  static MergeResult<std::int64_t> validated_file_size(const std::string& path);

 private:
  MergeResult<std::vector<MediaFileInfo>> read_segments(const std::vector<std::string>& segments) const;
  // The join copies every track whose segments agree and encodes the others
  // again. An audio track file whose copy fails anyway is made once more with
  // every sample encoded again.
  MergeResult<std::int64_t> write_joined(const std::vector<JoinSlot>& slots, JoinContainer container,
                                         const std::string& output, bool reencode_after_failed_copy = false) const;

  std::shared_ptr<const MergeMedia> media_;
};

// How many streams of `kind` the file holds.
std::int64_t count_streams(const MediaFileInfo& info, media::StreamKind kind);

}  // namespace velmora::native::recording
