#pragma once
// Which recording session folders can still be turned into a video, and the
// record the recovery list shows for each of them. The store's discovery and
// loaders built on these live in recovery_audit.cpp.

#include <cstdint>

#include "core/json.h"
#include "recording/session/manifest.h"

namespace velmora::recording::session {

struct RecordingRecoveryCandidate {
  RecordingManifest manifest;
  // 1 when the manifest's final output is a real media file, otherwise the
  // number of segment files a recovery would join.
  std::uint64_t recoverable_segment_count = 0;
};

// The manifest's members as the manifest writer writes them, then
// recoverableSegmentCount.
SessionResult<core::json::Json> to_json(const RecordingRecoveryCandidate& candidate);

// An interrupted recording with its share video or its segments in place, or a
// completed one whose own recording.mp4 is there. Never writes.
bool is_recoverable(const RecordingManifest& manifest, const RecordingSessionPaths& paths);

}  // namespace velmora::recording::session
