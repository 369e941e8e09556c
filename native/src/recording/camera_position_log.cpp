/*
 * Keeps the position log ordered and bounded while positions are appended, and cuts its tail once
 * the duration is known.
 */
#include "recording/camera_position_log.h"

#include <algorithm>

namespace velmora::native::recording::CameraPositionLog {

void append(std::vector<VideoCameraPositionDTO>& log, std::int64_t time_ms, const NormalizedVideoRectDTO& rect) {
  if (!log.empty()) {
    VideoCameraPositionDTO& last = log.back();
    time_ms = std::max(time_ms, last.source_time_ms);
    if (time_ms - last.source_time_ms < kCoalesceMs) {
      // The entry keeps its time: after one at 100 ms, 120 updates it and 133 adds a new one.
      last.rect = rect;
      return;
    }
  }
  if (log.size() >= kCapacity) {
    // Of 8192 entries, index 0 and the even ones stay, 4096 in all.
    std::size_t kept = 1;
    for (std::size_t i = 2; i < log.size(); i += 2) log[kept++] = log[i];
    log.resize(kept);
  }
  log.push_back({time_ms, rect});
}

void trim(std::vector<VideoCameraPositionDTO>& log, std::int64_t duration_ms) {
  std::erase_if(log, [&](const VideoCameraPositionDTO& p) { return p.source_time_ms > duration_ms; });
}

}  // namespace velmora::native::recording::CameraPositionLog
