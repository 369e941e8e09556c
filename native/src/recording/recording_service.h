#pragma once
// The recording session engine: control lines in, event lines out. One helper
// process runs one session. The record command (cli/native_cli.cpp) answers a
// request that does not decode with invalidRequest and exit 2; otherwise it
// ignores SIGPIPE, caps its own stderr at 32 KiB (core/log_limit.h; the
// "*-failed" lines always go out) and runs the session. libav is silenced from
// its first open.

#include <unistd.h>

#include "protocol/native_failure.h"
#include "recording/recording_event_writer.h"
#include "recording/recording_failure_stage.h"
#include "recording/recording_request.h"
#include "recording/session_parts.h"
#include "screenshot/content_service.h"

namespace velmora::native::recording {

class RecordingService {
 public:
  virtual ~RecordingService() = default;
  // Runs a whole session and gives the exit status: 0 after the completed or
  // cancelled event, 1 after a failure has been reported.
  virtual int run(const RecordingRequestDTO& request, int control_fd, RecordingEventWriter& events) const = 0;
};

// What a session reports for the error that ended it: a service error as it
// is, anything else as recordingFailed.
protocol::NativeServiceError reported_error(const protocol::NativeFailure& failure);

// The start-up refusal of a request check, under its helper code.
protocol::NativeServiceError start_up_error(protocol::RecordingRequestError error);

// "velmora-native recording-failed stage=<word> nativeCode=<code>" and a line
// feed; a failed write is ignored.
void report_failure_stage(int fd, RecordingFailureStage stage, protocol::NativeErrorCode code);

class NativeRecordingService final : public RecordingService {
 public:
  NativeRecordingService(screenshot::ContentService content, RecordingSessionParts parts,
                         int diagnostics_fd = STDERR_FILENO)
      : content_(std::move(content)), parts_(std::move(parts)), diagnostics_fd_(diagnostics_fd) {}

  // The one place that reports a failure: the diagnostic line, then the one
  // failed event.
  int run(const RecordingRequestDTO& request, int control_fd, RecordingEventWriter& events) const override;

  // The session itself: start-up, then the control loop on `control_fd`;
  // `stage` holds the step in force when it fails.
  protocol::NativeResult<void> run_available(const RecordingRequestDTO& request, int control_fd,
                                        RecordingEventWriter& events, RecordingFailureStage& stage) const;

 private:
  screenshot::ContentService content_;
  RecordingSessionParts parts_;
  int diagnostics_fd_;
};

}  // namespace velmora::native::recording
