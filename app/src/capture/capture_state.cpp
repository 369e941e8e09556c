/*
 * Connects the capture session store to the bridge: the two methods forward to the store, which
 * does its own locking, and turn its errors into command errors through one shared conversion.
 */
#include "capture/capture_state.h"

namespace velmora::capture {

using bridge::CommandError;
using bridge::PublicErrorCode;

CommandError from_capture_session_error(capture_session::CaptureSessionError error, bool replacing) {
  switch (error) {
    case capture_session::CaptureSessionError::Unavailable:
      return CommandError(PublicErrorCode::internal, "Capture state is temporarily unavailable.", true);
    // A missing session and a changed display set get the same answer, since either way the
    // caller's view of the capture is out of date. `replacing` changes only the sentence, not the
    // code or the recoverable flag.
    case capture_session::CaptureSessionError::NoSession:
    case capture_session::CaptureSessionError::DisplayMismatch:
      break;
  }
  return CommandError(PublicErrorCode::invalid_target,
                      replacing ? "The capture display layout is no longer active."
                                : "The capture selection or display layout is no longer active.",
                      true);
}

std::expected<platform::types::CaptureContextPayload, CommandError> CaptureState::active_context() const {
  auto context = capture_session.context();
  if (!context) return std::unexpected(from_capture_session_error(context.error(), false));
  // The store already returned a copy, so moving it out leaves the live session untouched.
  return std::move(*context);
}

std::expected<void, CommandError> CaptureState::set_active_context(platform::types::CaptureContextPayload context) {
  auto replaced = capture_session.replace_context(std::move(context));
  if (!replaced) return std::unexpected(from_capture_session_error(replaced.error(), true));
  return {};
}

}  // namespace velmora::capture
