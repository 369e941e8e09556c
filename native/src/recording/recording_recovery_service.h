#pragma once
// Joins the finalized segments of an interrupted recording.

#include "protocol/native_failure.h"
#include "recording/recording_recovery_request.h"

namespace velmora::native::recording {

using NativeRecoveryRequest = RecordingRecoveryRequestDTO;

class RecordingRecoveryService {
 public:
  virtual ~RecordingRecoveryService() = default;
  // The NativeRecoveryPayload.
  virtual protocol::NativeResult<core::json::Json> recover(const NativeRecoveryRequest& request) const = 0;
};

}  // namespace velmora::native::recording
