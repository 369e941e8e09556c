#pragma once
// Joins the finalized segments of an interrupted recording.

#include "cli/native_failure.h"
#include "recording/recording_recovery_request.h"

namespace velmora::native::recording {

using NativeRecoveryRequest = RecordingRecoveryRequestDTO;

class RecordingRecoveryService {
 public:
  virtual ~RecordingRecoveryService() = default;
  // The NativeRecoveryPayload.
  virtual cli::NativeResult<core::json::Json> recover(const NativeRecoveryRequest& request) const = 0;
};

class UnavailableRecordingRecoveryService final : public RecordingRecoveryService {
 public:
  cli::NativeResult<core::json::Json> recover(const NativeRecoveryRequest&) const override {
    return cli::unavailable<core::json::Json>();
  }
};

}  // namespace velmora::native::recording
