#pragma once
// Where each kept clip lands on the output timeline and how loud each source
// audio track plays during it. Pure: reads only the project. Every time is a
// whole number of milliseconds, fixed once here and never rounded again.

#include <cstdint>
#include <expected>
#include <vector>

#include "protocol/video_edit_export_error.h"
#include "video_edit_models/edit_project.h"

namespace velmora::native::video_edit_exporter {

using protocol::VideoEditExportError;

struct TimeRangeMs {
  std::int64_t start_ms = 0;
  std::int64_t duration_ms = 0;
  std::int64_t end_ms() const { return start_ms + duration_ms; }
  bool operator==(const TimeRangeMs&) const = default;
};

struct VideoEditCompositionInsertion {
  TimeRangeMs source_range;
  std::int64_t output_start_ms = 0;
  std::int64_t output_duration_ms = 0;
  double rate = 1;
  bool operator==(const VideoEditCompositionInsertion&) const = default;
};

struct VideoEditAudioInstruction {
  std::int64_t source_track_index = 0;
  video_edit_models::VideoEditAudioRole role = video_edit_models::VideoEditAudioRole::system;
  TimeRangeMs output_range;
  float volume = 1;
  bool operator==(const VideoEditAudioInstruction&) const = default;
};

struct VideoEditCompositionPlan {
  std::vector<VideoEditCompositionInsertion> insertions;  // one per clip, in clip order
  std::vector<VideoEditAudioInstruction> audio_instructions;  // clip after clip, tracks in list order
  std::int64_t duration_ms = 0;

  // The project is validated against its own source first; that failure
  // passes unchanged. A clip whose output length rounds to nothing is
  // invalidProject.
  static std::expected<VideoEditCompositionPlan, VideoEditExportError> build(
      const video_edit_models::VideoEditProjectDTO& project);

  bool operator==(const VideoEditCompositionPlan&) const = default;
};

}  // namespace velmora::native::video_edit_exporter
