#pragma once
// The decisions of composition building that need no media: whether frames go
// through the effect compositor, whether the export must re-encode, the frame
// rate, which audio tracks the file must hold, and the camera's clamped range.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "video_edit_exporter/composition_plan.h"
#include "video_edit_models/edit_project.h"

namespace velmora::native::video_edit_exporter {

// The active version's camera when it has one, else the project's.
const video_edit_models::VideoCameraLayerDTO* effective_camera(const video_edit_models::VideoEditProjectDTO& project);

// A crop other than the full frame, any overlay, a visible camera or an
// active version that changes the frame.
bool requires_custom_compositor(const video_edit_models::VideoEditProjectDTO& project);

// Any clip whose audio is not played as recorded: a rate, volume or mute.
bool changes_clip_audio(const video_edit_models::VideoEditProjectDTO& project);

// The compositor, or any clip whose audio is not played as recorded.
bool requires_transcoding(const video_edit_models::VideoEditProjectDTO& project);

// 60 for a source of 50 frames a second or more, else 30 (also for NaN).
int output_frames_per_second(double nominal_frame_rate);

// Whether the project's audio track indexes are exactly 0 ..< count.
bool audio_tracks_match(const video_edit_models::VideoEditProjectDTO& project, std::int64_t audio_track_count);

// The part of `range` inside `available`; none when nothing of it is.
std::optional<TimeRangeMs> clamp_range(const TimeRangeMs& range, const TimeRangeMs& available);

// The distinct source times of the freeze effects, ascending.
std::vector<std::int64_t> freeze_times(std::span<const video_edit_models::VideoEditEffectDTO> effects);

// The first interaction effect, and whether some zoom follows the cursor.
const video_edit_models::InteractionVideoEffectDTO* interaction_effect(
    std::span<const video_edit_models::VideoEditEffectDTO> effects);
bool follows_cursor(std::span<const video_edit_models::VideoEditEffectDTO> effects);

}  // namespace velmora::native::video_edit_exporter
