#pragma once
// The reply of `recover-recording`: the same clock, track and deliverable
// records that a recording which stopped normally reports.

#include <vector>

#include "core/json.h"
#include "recording/recording_events.h"

namespace velmora::native::recording {

struct RecordingRecoveryPayload {
  CaptureSessionClock clock;
  std::vector<CaptureTrackPayload> tracks;
  std::vector<CaptureDeliverablePayload> deliverables;
  bool operator==(const RecordingRecoveryPayload&) const = default;
  core::json::Json to_json() const;
};

}  // namespace velmora::native::recording
