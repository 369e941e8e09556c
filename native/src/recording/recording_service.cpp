#include "recording/recording_service.h"

#include <string>
#include <vector>

#include "cli/fd_io.h"
#include "recording/recording_errors.h"
#include "recording/recording_plan.h"

namespace velmora::native::recording {

using cli::NativeErrorCode;
using cli::NativeServiceError;

cli::NativeServiceError reported_error(const cli::NativeFailure& failure) {
  if (const auto* service = std::get_if<NativeServiceError>(&failure)) return *service;
  return recording_failed();
}

cli::NativeServiceError start_up_error(RecordingRequestError error) {
  using E = RecordingRequestError;
  NativeErrorCode code = NativeErrorCode::invalidRequest;
  if (error == E::displayNotFound) code = NativeErrorCode::displayNotFound;
  if (error == E::windowNotFound || error == E::windowChanged) code = NativeErrorCode::windowNotFound;
  return NativeServiceError{code, std::string(message(error)), true};
}

void report_failure_stage(int fd, RecordingFailureStage stage, NativeErrorCode code) {
  std::string line = "velmora-native recording-failed stage=";
  line += word(stage);
  line += " nativeCode=";
  line += cli::word(code);
  line += '\n';
  (void)cli::write_all(fd, line);
}

int NativeRecordingService::run(const RecordingRequestDTO& request, int control_fd,
                                RecordingEventWriter& events) const {
  RecordingFailureStage stage = RecordingFailureStage::prepareRequest;
  auto outcome = run_available(request, control_fd, events, stage);
  if (outcome) return 0;
  const NativeServiceError error = reported_error(outcome.error());
  report_failure_stage(diagnostics_fd_, stage, error.code);
  // A lost failed event changes nothing: the status still tells the failure.
  (void)events.write(event::Failed{request.session_id, cli::NativeErrorPayload{error.code, error.message, error.recoverable}});
  return 1;
}

cli::NativeResult<void> NativeRecordingService::run_available(const RecordingRequestDTO& request, int,
                                                              RecordingEventWriter&,
                                                              RecordingFailureStage& stage) const {
  // X11 has no input-monitoring permission to check before shortcut badges:
  // nothing here can fail under prepare-request.
  stage = RecordingFailureStage::shareableContent;
  auto snapshot = content_.load();
  if (!snapshot) return std::unexpected(snapshot.error());

  stage = RecordingFailureStage::validateTarget;
  auto target = validated(request, snapshot->payload.displays, snapshot->payload.windows);
  if (!target) return std::unexpected(cli::NativeFailure{start_up_error(target.error())});
  const RecordingConfigurationPlan plan = RecordingConfigurationBuilder::plan(*target);
  (void)RecordingConfigurationBuilder::stream_configuration(plan, request.settings);

  // Sources, overlays, the segment store and the stream are not started by
  // this build yet: the session ends here as a plain failure.
  return std::unexpected(cli::NativeFailure{cli::UnexpectedError{"recording start-up is not built"}});
}

}  // namespace velmora::native::recording
