#pragma once
// What composition building hands the render: the timing plan, the screen
// video's geometry, the camera's clamped ranges, and, when the frames need the
// effect compositor, the one instruction that covers the whole output.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "media/media_probe.h"
#include "video_edit/video_effect_composition_instruction.h"
#include "video_edit_exporter/composition_plan.h"

namespace velmora::native::video_edit_exporter {

inline constexpr std::int32_t kScreenTrackId = 1;
inline constexpr std::int32_t kCameraTrackId = 2;

struct EditVideoTrack {
  std::int64_t width = 0;  // stored size
  std::int64_t height = 0;
  media::AffineTransform transform;
  double nominal_frame_rate = 0;  // NaN when the container states none
  TimeRangeMs time_range;
};

struct BuiltComposition {
  VideoEditCompositionPlan plan;
  EditVideoTrack screen;
  // Per insertion, the camera's part of its source range; present exactly
  // when the output shows a camera track.
  std::optional<std::vector<TimeRangeMs>> camera_ranges;
  // None: the screen frames are the output, shown through their own transform.
  std::shared_ptr<const video_edit::VideoEffectCompositionInstruction> instruction;
  int frames_per_second = 30;
  std::int64_t audio_track_count = 0;
  // Whether the audio needs gains and re-timing; else it plays as recorded.
  bool audio_mix = false;
  video_edit::RenderSize render_size;
};

}  // namespace velmora::native::video_edit_exporter
