/*
 * Looks up a track's gain for a clip by matching the clip's output start against the planned
 * instructions; the exact comparison works because the plan builder copies both starts from one
 * running position.
 */
#include "video_edit_exporter/export_audio_mix.h"

namespace velmora::native::video_edit_exporter {

float clip_gain(const VideoEditCompositionPlan& plan, bool audio_mix, std::size_t clip, std::int64_t track) {
  if (!audio_mix || clip >= plan.insertions.size()) return 1;
  const std::int64_t start = plan.insertions[clip].output_start_ms;
  for (const auto& instruction : plan.audio_instructions)
    if (instruction.source_track_index == track && instruction.output_range.start_ms == start) return instruction.volume;
  return 1;
}

}  // namespace velmora::native::video_edit_exporter
