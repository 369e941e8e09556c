/*
 * Holds the fixed error values that editor commands return, and reduces session store errors to
 * three of them. The mapping looks only at the error's kind, so whatever else the error carries
 * does not reach the caller.
 */
#include "editor/commands/editor_errors.h"

namespace velmora::editor::commands {

using velmora::bridge::PublicErrorCode;
using Kind = session::VideoEditSessionErrorKind;

CommandError not_a_completed_recording() {
  return {PublicErrorCode::invalid_target, "Only a completed local recording can be edited.", true};
}

CommandError project_of_another_session() {
  return {PublicErrorCode::edit_project_invalid, "The video edit project does not belong to this recording.", true};
}

CommandError project_invalid() {
  return {PublicErrorCode::edit_project_invalid, "The video edit project is invalid or out of date.", true};
}

CommandError invalid_rejected_footage() {
  return {PublicErrorCode::edit_project_invalid, "The recording contains invalid rejected-footage metadata.", true};
}

CommandError all_footage_rejected() {
  return {PublicErrorCode::edit_project_invalid,
          "All recorded footage is rejected. Restore a segment before exporting.", true};
}

CommandError invalid_editing_source() {
  return {PublicErrorCode::invalid_target, "The recording is not a valid video editing source.", true};
}

CommandError map_editor_session_error(const session::VideoEditSessionError& error) {
  // A session that cannot be found or opened as expected counts as gone. Content that is invalid,
  // too large or of a stale revision gets the same answer as project_invalid.
  switch (error.kind) {
    case Kind::InvalidSessionId:
    case Kind::Missing:
    case Kind::UnexpectedFileType:
      return {PublicErrorCode::invalid_target, "The video editing session is no longer available.", true};
    case Kind::Invalid:
    case Kind::TooLarge:
    case Kind::StaleRevision:
      return project_invalid();
    // Encoding and I/O failures leave the switch for the final return, which also catches a kind
    // added later without a case of its own.
    case Kind::Encoding:
    case Kind::Io:
      break;
  }
  return {PublicErrorCode::output_failed, "The video edit project could not be saved safely.", true};
}

}  // namespace velmora::editor::commands
