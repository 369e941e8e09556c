/*
 * Turns a command failure into the wire form a page receives. word maps each code to its camelCase
 * string, and both serialisers of CommandError take the code from it, one building a JSON value
 * and the other writing compact text. The two must change together, because they state the same
 * three members separately.
 */
#include "bridge/command_error.h"

namespace velmora::bridge {

std::string_view word(PublicErrorCode code) {
  switch (code) {
    case PublicErrorCode::permission_denied: return "permissionDenied";
    case PublicErrorCode::permission_restart_required: return "permissionRestartRequired";
    case PublicErrorCode::permission_busy: return "permissionBusy";
    case PublicErrorCode::recording_unsupported: return "recordingUnsupported";
    case PublicErrorCode::microphone_denied: return "microphoneDenied";
    case PublicErrorCode::microphone_unavailable: return "microphoneUnavailable";
    case PublicErrorCode::camera_denied: return "cameraDenied";
    case PublicErrorCode::camera_unavailable: return "cameraUnavailable";
    case PublicErrorCode::recording_preview_busy: return "recordingPreviewBusy";
    case PublicErrorCode::recording_busy: return "recordingBusy";
    case PublicErrorCode::recording_failed: return "recordingFailed";
    case PublicErrorCode::recording_recovery_available: return "recordingRecoveryAvailable";
    case PublicErrorCode::invalid_target: return "invalidTarget";
    case PublicErrorCode::protected_content: return "protectedContent";
    case PublicErrorCode::capture_unavailable: return "captureUnavailable";
    case PublicErrorCode::output_failed: return "outputFailed";
    case PublicErrorCode::edit_project_invalid: return "editProjectInvalid";
    case PublicErrorCode::edit_export_failed: return "editExportFailed";
    case PublicErrorCode::edit_export_cancelled: return "editExportCancelled";
    case PublicErrorCode::settings_invalid: return "settingsInvalid";
    case PublicErrorCode::shortcut_unavailable: return "shortcutUnavailable";
    case PublicErrorCode::shortcut_restore_failed: return "shortcutRestoreFailed";
    case PublicErrorCode::history_unavailable: return "historyUnavailable";
    case PublicErrorCode::lifecycle_unavailable: return "lifecycleUnavailable";
    case PublicErrorCode::update_unavailable: return "updateUnavailable";
    case PublicErrorCode::diagnostics_unavailable: return "diagnosticsUnavailable";
    case PublicErrorCode::internal: return "internal";
  }
  // Only a value outside the enumerators gets here, and it is answered as the general internal
  // failure. The switch has no default, so compilers can warn about an enumerator without a word.
  return "internal";
}

core::json::Json CommandError::to_json() const {
  core::json::Json out = core::json::Json::object();
  out["code"] = std::string(word(code));
  out["message"] = message;
  out["recoverable"] = recoverable;
  return out;
}

std::string CommandError::to_json_text() const {
  // The message goes through the shared writer so that both forms escape alike;
  // a string value cannot hold a non-finite number, so the write cannot fail.
  std::string text = "{\"code\":\"";
  // Appended without escaping, which holds as long as the words stay plain letters; message can
  // hold quotes or line breaks and therefore goes through the writer.
  text += word(code);
  text += "\",\"message\":";
  // Should the write fail, an empty string literal stands in and the object remains valid JSON.
  text += core::json::write(core::json::Json(message)).value_or("\"\"");
  text += ",\"recoverable\":";
  text += recoverable ? "true" : "false";
  text += '}';
  return text;
}

// Pending returns this for any result type, so a command without its body can still be declared
// and answered normally.
CommandError not_available_yet() {
  return CommandError(PublicErrorCode::internal, "This action is not available yet.", true);
}

}  // namespace velmora::bridge
