#pragma once
// The two audio passes of narration: the voice cleaned with the noise profile of
// the whole recording, and system audio lowered wherever that voice speaks.
// Both stream blocks of 512 frames and write exactly as many frames as they read.

#include <cstdint>
#include <vector>

#include "media_exports/narration_muted_spans.h"
#include "media_exports/narration_samples.h"
#include "protocol/native_failure.h"
#include "video_edit_models/edit_project.h"

namespace velmora::native::media_exports {

// Mono in, mono out. Reads the input twice: once for the noise profile, once
// through the processor, whose one block of delay is taken back so that output
// frame i is the processed input frame i.
protocol::NativeResult<void> enhance(NarrationSampleReader& input, NarrationSampleWriter& output, float strength);

// Stereo system audio under a mono voice (both the same length): the system
// gain glides toward −12 dB × strength while the voice block's rms exceeds
// 0.015, outside the spans where the microphone is muted.
protocol::NativeResult<void> duck(NarrationSampleReader& system, NarrationSampleReader& voice,
                             NarrationSampleWriter& output, const video_edit_models::VideoEditProjectDTO& project);

}  // namespace velmora::native::media_exports
