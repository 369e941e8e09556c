/*
 * Carries helper failures from the reply decoder to the form that a page receives. A protocol
 * error first becomes a `CaptureProviderError`, which keeps the helper's own error if there is
 * one. `to_command_error` then picks a code word, a sentence and a retry flag, and asks
 * `public_code` for the word when the helper named the failure itself. The code words are string
 * literals, so the views returned here stay valid for the whole run.
 */
#include "platform/desktop.h"

namespace velmora::platform::desktop {

using types::NativeErrorCode;

// Sets the kind and its detail together. An error built from the bare kind has no detail, which
// readers of `native_error` must allow for.
CaptureProviderError CaptureProviderError::native(types::NativeErrorPayload error) {
  CaptureProviderError e(Kind::native);
  e.native_error = std::move(error);
  return e;
}

CaptureProviderError CaptureProviderError::session(SessionError error) {
  CaptureProviderError e(Kind::session);
  e.session_error = error;
  return e;
}

// The bare kind in the last return converts through the constructor that is not explicit.
CaptureProviderError from_protocol_error(const helper_protocol::ProtocolError& error) {
  if (auto* native = std::get_if<helper_protocol::Native>(&error)) return CaptureProviderError::native(native->error);
  return CaptureProviderError::Kind::protocol_failed;
}

// Several helper codes share one public word, so the mapping cannot be reversed: a missing display
// and a missing window both give "invalidTarget". The return after the switch answers for a value
// outside the enumerators; a new enumerator without a case would end there too.
std::string_view public_code(NativeErrorCode code) {
  switch (code) {
    case NativeErrorCode::invalid_arguments:
    case NativeErrorCode::invalid_request:
    case NativeErrorCode::display_not_found:
    case NativeErrorCode::window_not_found: return "invalidTarget";
    case NativeErrorCode::permission_denied: return "permissionDenied";
    case NativeErrorCode::permission_restart_required: return "permissionRestartRequired";
    case NativeErrorCode::content_unavailable:
    case NativeErrorCode::capture_failed: return "captureUnavailable";
    case NativeErrorCode::protected_content: return "protectedContent";
    case NativeErrorCode::recording_unsupported: return "recordingUnsupported";
    case NativeErrorCode::microphone_denied: return "microphoneDenied";
    case NativeErrorCode::microphone_unavailable: return "microphoneUnavailable";
    case NativeErrorCode::camera_denied: return "cameraDenied";
    case NativeErrorCode::camera_unavailable: return "cameraUnavailable";
    case NativeErrorCode::recording_busy: return "recordingBusy";
    case NativeErrorCode::recording_failed:
    case NativeErrorCode::recording_merge_failed:
    case NativeErrorCode::recording_cancelled: return "recordingFailed";
    case NativeErrorCode::clipboard_failed:
    case NativeErrorCode::output_failed: return "outputFailed";
    case NativeErrorCode::edit_export_failed: return "editExportFailed";
    case NativeErrorCode::edit_export_cancelled: return "editExportCancelled";
    case NativeErrorCode::codec_unavailable:
    case NativeErrorCode::recording_screen_stalled:
    case NativeErrorCode::recording_storage_low:
    case NativeErrorCode::internal_error: return "internal";
  }
  return "internal";
}

CommandErrorParts to_command_error(const CaptureProviderError& error) {
  using Kind = CaptureProviderError::Kind;
  constexpr std::string_view unavailable = "The native capture service is unavailable. Try again.";
  switch (error.kind) {
    case Kind::unsupported:
      return {"recordingUnsupported", "Screen capture is not supported on this platform yet.", false};
    case Kind::spawn_failed:
    case Kind::process_failed:
    case Kind::protocol_failed:
    case Kind::output_too_large: return {"captureUnavailable", std::string(unavailable), true};
    case Kind::timed_out:
      return {"captureUnavailable", "Screen capture timed out. Try selecting the target again.", true};
    case Kind::cancelled: return {"captureUnavailable", "Screen capture was cancelled.", true};
    case Kind::busy: return {"captureUnavailable", "Another screen capture is already in progress.", true};
    case Kind::invalid_request: return {"invalidTarget", "The capture request is invalid.", true};
    case Kind::native:
      // The helper's sentence and retry flag pass through unchanged and only its code is
      // translated. A `window_not_found` error thus gives "invalidTarget" with the helper's own
      // message. Without a payload, the general sentence stands in, which also avoids reading an
      // empty optional.
      if (error.native_error) {
        return {public_code(error.native_error->code), error.native_error->message, error.native_error->recoverable};
      }
      return {"captureUnavailable", std::string(unavailable), true};
    case Kind::session: return {"internal", "The local capture session could not be updated.", true};
  }
  return {"captureUnavailable", std::string(unavailable), true};
}

}  // namespace velmora::platform::desktop
