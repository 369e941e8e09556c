/*
 * Walks the clips once with a running output position, giving each clip an insertion and each
 * source audio track an instruction over the same output range. Validation runs first, so the loop
 * works on an accepted project.
 */
#include "video_edit_exporter/composition_plan.h"

#include <algorithm>

#include "video_edit_models/edit_numbers.h"
#include "video_edit_models/project_validation.h"

namespace velmora::native::video_edit_exporter {

std::expected<VideoEditCompositionPlan, VideoEditExportError> VideoEditCompositionPlan::build(
    const video_edit_models::VideoEditProjectDTO& project) {
  if (auto valid = video_edit_models::validate(project, project.source.session_id, project.source.path); !valid)
    return std::unexpected(valid.error());

  VideoEditCompositionPlan plan;
  std::int64_t cursor = 0;
  for (const auto& clip : project.clips) {
    const std::int64_t source_duration = clip.source_end_ms - clip.source_start_ms;
    const auto output = video_edit_models::output_length(source_duration, clip.rate);
    if (!output || *output <= 0) return std::unexpected(VideoEditExportError::invalidProject);
    plan.insertions.push_back({{clip.source_start_ms, source_duration}, cursor, *output, clip.rate});
    for (const auto& track : project.source.audio_tracks) {
      // A muted role overrides the clip's volume with gain 0.
      const bool muted = std::ranges::find(clip.muted_roles, track.role) != clip.muted_roles.end();
      plan.audio_instructions.push_back(
          {track.source_track_index, track.role, {cursor, *output}, muted ? 0.0f : static_cast<float>(clip.volume)});
    }
    // The next clip starts where this one ends: output lengths of 2000 and 3000 ms start at 0 and
    // 2000 and total 5000.
    cursor += *output;
  }
  plan.duration_ms = cursor;
  return plan;
}

}  // namespace velmora::native::video_edit_exporter
