/*
 * Answers yes-or-no and lookup questions about a project from its own values, without touching a
 * file. requires_transcoding joins the frame test and the audio test, and the frame test relies on
 * effective_camera, so a change to which camera counts also changes whether an export may be
 * copied.
 */
#include "video_edit_exporter/composition_rules.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace velmora::native::video_edit_exporter {

using video_edit_models::VideoEditEffectKind;
using video_edit_models::VideoEditProjectDTO;

// An active output's camera wins even when hidden, so it can switch off a visible project camera.
// The fallback points into the project, which must outlive its use.
const video_edit_models::VideoCameraLayerDTO* effective_camera(const VideoEditProjectDTO& project) {
  if (const auto* active = project.active_output(); active && active->camera) return &*active->camera;
  return project.camera ? &*project.camera : nullptr;
}

bool requires_custom_compositor(const VideoEditProjectDTO& project) {
  const auto& crop = project.crop;
  if (crop.x != 0 || crop.y != 0 || crop.width != 1.0 || crop.height != 1.0) return true;
  if (!project.overlays.empty()) return true;
  if (const auto* camera = effective_camera(project); camera && camera->visible) return true;
  return project.active_output_changes_frame();
}

bool changes_clip_audio(const VideoEditProjectDTO& project) {
  return std::ranges::any_of(project.clips, [](const auto& clip) {
    return clip.rate != 1.0 || clip.volume != 1.0 || !clip.muted_roles.empty();
  });
}

bool requires_transcoding(const VideoEditProjectDTO& project) {
  return requires_custom_compositor(project) || changes_clip_audio(project);
}

// A rate of 59.94 gives 60 and 49.9 gives 30; NaN fails the comparison and so gives 30.
int output_frames_per_second(double nominal_frame_rate) { return nominal_frame_rate >= 50.0 ? 60 : 30; }

bool audio_tracks_match(const VideoEditProjectDTO& project, std::int64_t audio_track_count) {
  std::set<std::int64_t> listed;
  for (const auto& track : project.source.audio_tracks) listed.insert(track.source_track_index);
  std::set<std::int64_t> present;
  for (std::int64_t i = 0; i < audio_track_count; ++i) present.insert(i);
  // With a count of 2, listed indexes 0 and 2 fail against 0 and 1, while the order of the list
  // does not matter.
  return listed == present;
}

std::optional<TimeRangeMs> clamp_range(const TimeRangeMs& range, const TimeRangeMs& available) {
  const std::int64_t start = std::max(range.start_ms, available.start_ms);
  const std::int64_t end = std::min(range.end_ms(), available.end_ms());
  // Ranges that merely touch count as no overlap. For 1000 to 4000 ms within 0 to 2500 the result
  // starts at 1000 and lasts 1500.
  if (end <= start) return std::nullopt;
  return TimeRangeMs{start, end - start};
}

std::vector<std::int64_t> freeze_times(std::span<const video_edit_models::VideoEditEffectDTO> effects) {
  // The set drops repeats and sorts: 900, 300, 900 becomes 300, 900.
  std::set<std::int64_t> times;
  for (const auto& effect : effects)
    if (const auto* freeze = effect.as<video_edit_models::FreezeVideoEffectDTO>()) times.insert(freeze->source_time_ms);
  return {times.begin(), times.end()};
}

const video_edit_models::InteractionVideoEffectDTO* interaction_effect(
    std::span<const video_edit_models::VideoEditEffectDTO> effects) {
  for (const auto& effect : effects)
    if (const auto* found = effect.as<video_edit_models::InteractionVideoEffectDTO>()) return found;
  return nullptr;
}

bool follows_cursor(std::span<const video_edit_models::VideoEditEffectDTO> effects) {
  return std::ranges::any_of(effects, [](const auto& effect) {
    const auto* zoom = effect.template as<video_edit_models::ZoomVideoEffectDTO>();
    return zoom && zoom->follow_cursor.value_or(false);
  });
}

}  // namespace velmora::native::video_edit_exporter
