#pragma once
// The camera bubble's positions on the recording's active timeline, oldest
// first, as the editor reads them back from camera-layout.json.
//
// The log never fails the recording. A drag delivers a motion event every few
// milliseconds, so positions closer than one frame (33 ms) to the last one
// update that entry instead of adding one; a full log drops every other entry
// after the first and keeps going, which halves its time resolution but keeps
// the path. Times never go backwards: the editor refuses a log that does.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "video_edit_models/camera_layer.h"

namespace velmora::native::recording::CameraPositionLog {

using video_edit_models::NormalizedVideoRectDTO;
using video_edit_models::VideoCameraPositionDTO;

inline constexpr std::size_t kCapacity = 8192;
inline constexpr std::int64_t kCoalesceMs = 33;

void append(std::vector<VideoCameraPositionDTO>& log, std::int64_t time_ms, const NormalizedVideoRectDTO& rect);

// Drops every position after the recording's final duration (one at exactly
// the duration stays).
void trim(std::vector<VideoCameraPositionDTO>& log, std::int64_t duration_ms);

}  // namespace velmora::native::recording::CameraPositionLog
