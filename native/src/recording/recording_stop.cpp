#include "recording/recording_stop.h"

#include "recording/recording_errors.h"

namespace velmora::native::recording {

cli::NativeResult<void> stop_recording(RecordingSession& session, std::uint64_t) {
  session.stage = RecordingFailureStage::stopStream;
  return std::unexpected(cli::NativeFailure{recording_failed()});
}

}  // namespace velmora::native::recording
