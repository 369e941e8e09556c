#pragma once
// The recording session engine: control lines in, event lines out.

#include "cli/native_failure.h"
#include "cli/request_decoding.h"
#include "recording/recording_event_writer.h"

namespace velmora::native::recording {

// Its members and checks arrive with the recording engine.
using NativeRecordingRequest = cli::JsonObjectRequest;

class RecordingService {
 public:
  virtual ~RecordingService() = default;
  // Runs a whole session and gives the exit status (0 completed, 1 failed). A
  // failure before the first event line is returned as an error instead, so
  // the runner answers it with an envelope.
  virtual cli::NativeResult<int> run(const NativeRecordingRequest& request, int control_fd,
                                     RecordingEventWriter& events) const = 0;
};

class UnavailableRecordingService final : public RecordingService {
 public:
  cli::NativeResult<int> run(const NativeRecordingRequest&, int, RecordingEventWriter&) const override {
    return cli::unavailable<int>();
  }
};

}  // namespace velmora::native::recording
