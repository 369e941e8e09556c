/*
 * Gives each session error two texts: a short internal message, and a public command error with a
 * code and a sentence for the user. The public mapping is coarser, since several kinds share one
 * answer.
 */
#include "capture/session/session_error.h"

namespace velmora::capture::session {

using bridge::CommandError;
using bridge::PublicErrorCode;

std::string_view SessionError::message() const {
  switch (kind) {
    case SessionErrorKind::invalid_session_id: return "capture session identifier is invalid";
    case SessionErrorKind::session_not_found: return "capture session was not found";
    case SessionErrorKind::unsupported_output_format: return "output format is unsupported";
    case SessionErrorKind::output_name_unavailable: return "an available output name could not be allocated";
    case SessionErrorKind::state_unavailable: return "capture session state is unavailable";
    case SessionErrorKind::filesystem: return "capture session filesystem operation failed";
  }
  // Reached only if kind holds a value outside the listed enumerators; it then reads as a
  // filesystem failure.
  return "capture session filesystem operation failed";
}

CommandError to_command_error(const SessionError& error) {
  switch (error.kind) {
    // A malformed identifier and an unknown session get the same answer, so the caller cannot tell
    // them apart.
    case SessionErrorKind::invalid_session_id:
    case SessionErrorKind::session_not_found:
      return CommandError(PublicErrorCode::invalid_target, "The capture session is no longer available.", true);
    case SessionErrorKind::unsupported_output_format:
      return CommandError(PublicErrorCode::output_failed, "Choose PNG or JPEG output.", true);
    case SessionErrorKind::output_name_unavailable:
      return CommandError(PublicErrorCode::output_failed, "No available screenshot filename could be allocated.", true);
    // Both kinds leave the switch for the general internal error, which does not include the
    // underlying system error.
    case SessionErrorKind::state_unavailable:
    case SessionErrorKind::filesystem:
      break;
  }
  return CommandError(PublicErrorCode::internal, "The local capture session could not be updated.", true);
}

}  // namespace velmora::capture::session
