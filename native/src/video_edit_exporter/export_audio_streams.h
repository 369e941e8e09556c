#pragma once
// The audio streams an edit export writes. Common players (mpv, VLC, Totem,
// browsers) play only the default audio track, so a recording with several
// roles (system audio, microphone) gets, first and default, the mix of all of
// them at each clip's gain, and then each role's own track as a non-default
// alternative named after the role. One track is written as it is. Pure.

#include <cstdint>
#include <string>
#include <vector>

#include "video_edit_exporter/composition_plan.h"

namespace velmora::native::video_edit_exporter {

struct ExportAudioStream {
  std::vector<std::int64_t> source_tracks;  // summed, in source order
  bool is_default = false;
  std::string title;  // empty: none
  bool operator==(const ExportAudioStream&) const = default;
};

// The gain of source track `track` during clip `clip` (an index into the
// plan's insertions): its audio instruction's, or 1 when the export plays the
// audio as recorded (`audio_mix` false) or none is planned.
float clip_gain(const VideoEditCompositionPlan& plan, bool audio_mix, std::size_t clip, std::int64_t track);

// `track_count` source audio tracks, their roles read from the plan's
// instructions.
std::vector<ExportAudioStream> export_audio_streams(const VideoEditCompositionPlan& plan, std::int64_t track_count);

}  // namespace velmora::native::video_edit_exporter
