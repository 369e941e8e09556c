/*
 * Translates provider failures two ways: into a distinct name for diagnostics and into the error a
 * page receives. Several failures share one page answer, so the diagnostic name is what tells them
 * apart.
 */
#include "recording/provider_error.h"

namespace velmora::recording {

using bridge::CommandError;
using bridge::PublicErrorCode;

std::string_view name(RecordingProviderError error) {
  switch (error) {
    case RecordingProviderError::unsupported: return "Unsupported";
    case RecordingProviderError::busy: return "Busy";
    case RecordingProviderError::session_unavailable: return "SessionUnavailable";
    case RecordingProviderError::helper_unavailable: return "HelperUnavailable";
    case RecordingProviderError::protocol: return "Protocol";
    case RecordingProviderError::invalid_transition: return "InvalidTransition";
    case RecordingProviderError::invalid_request: return "InvalidRequest";
    case RecordingProviderError::persistence: return "Persistence";
    case RecordingProviderError::nothing_recorded: return "NothingRecorded";
  }
  // Only a value outside the enumerators gets here. map_recording_error treats such a value
  // differently and answers invalid_target.
  return "Persistence";
}

// Messages are fixed texts, so no detail of the failure reaches the page. Unsupported is the one
// case that passes false as the last argument.
CommandError map_recording_error(RecordingProviderError error) {
  switch (error) {
    case RecordingProviderError::unsupported:
      return CommandError(PublicErrorCode::recording_unsupported, "Screen recording is not supported on this platform yet.",
                          false);
    case RecordingProviderError::busy:
      return CommandError(PublicErrorCode::recording_busy, "Another screen recording is already active.", true);
    // A helper that never started and one that broke the protocol look the same to the page.
    case RecordingProviderError::helper_unavailable:
    case RecordingProviderError::protocol:
      return CommandError(PublicErrorCode::recording_failed,
                          "The native recording service is unavailable. Finalized segments were preserved.", true);
    case RecordingProviderError::persistence:
      return CommandError(PublicErrorCode::output_failed, "The recording session could not be saved safely.", true);
    case RecordingProviderError::nothing_recorded:
      return CommandError(PublicErrorCode::output_failed,
                          "Nothing was recorded before the recording was interrupted. Discard it to remove it.", true);
    // These three leave the switch for the shared answer below. They are listed by name so that
    // the switch covers each enumerator.
    case RecordingProviderError::session_unavailable:
    case RecordingProviderError::invalid_transition:
    case RecordingProviderError::invalid_request: break;
  }
  return CommandError(PublicErrorCode::invalid_target, "The recording selection or action is no longer valid.", true);
}

}  // namespace velmora::recording
