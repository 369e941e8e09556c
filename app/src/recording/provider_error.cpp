#include "recording/provider_error.h"

namespace velmora::recording {

using commands::CommandError;
using commands::PublicErrorCode;

CommandError map_recording_error(RecordingProviderError error) {
  switch (error) {
    case RecordingProviderError::helper_unavailable:
    case RecordingProviderError::protocol:
      return CommandError(PublicErrorCode::recording_failed,
                          "The native recording service is unavailable. Finalized segments were preserved.", true);
    case RecordingProviderError::unsupported:
      return CommandError(PublicErrorCode::recording_unsupported, "Screen recording is not supported on this platform yet.",
                          false);
    case RecordingProviderError::busy:
      return CommandError(PublicErrorCode::recording_busy, "Another screen recording is already active.", true);
    case RecordingProviderError::persistence:
      return CommandError(PublicErrorCode::output_failed, "The recording session could not be saved safely.", true);
    case RecordingProviderError::state_unavailable:
    case RecordingProviderError::invalid_action: break;
  }
  return CommandError(PublicErrorCode::invalid_target, "The recording selection or action is no longer valid.", true);
}

}  // namespace velmora::recording
