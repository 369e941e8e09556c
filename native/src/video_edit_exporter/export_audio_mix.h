#pragma once
// The one audio stream of an edit export: every source audio track (system
// audio, microphone) summed, each at its clip's gain. Common players (mpv,
// VLC, Totem, browsers) play only the default audio track, so an export with
// a track per role would be silent in them for every role but the first. The
// recording itself keeps its per-role tracks, which the editor reads. Pure.

#include <cstddef>
#include <cstdint>

#include "video_edit_exporter/composition_plan.h"

namespace velmora::native::video_edit_exporter {

// The gain of source track `track` during clip `clip` (an index into the
// plan's insertions): its audio instruction's, or 1 when the export plays the
// audio as recorded (`audio_mix` false) or none is planned.
float clip_gain(const VideoEditCompositionPlan& plan, bool audio_mix, std::size_t clip, std::int64_t track);

}  // namespace velmora::native::video_edit_exporter
