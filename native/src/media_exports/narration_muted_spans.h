#pragma once
// The passages of a recording in which the user muted the microphone: the
// narration key hashes them and ducking treats the voice as silent there.

#include <cstdint>
#include <vector>

#include "video_edit_models/edit_project.h"

namespace velmora::native::media_exports {

// A span of recording time in which the user muted the microphone.
struct MutedSpan {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;  // exclusive
  bool operator==(const MutedSpan&) const = default;
};

// The clips' microphone-muted ranges sorted by start and merged where they meet
// or overlap; empty ranges are dropped. Clips may list their ranges in any
// order, and a forward-only walk needs them sorted.
std::vector<MutedSpan> microphone_muted_spans(const video_edit_models::VideoEditProjectDTO& project);

}  // namespace velmora::native::media_exports
