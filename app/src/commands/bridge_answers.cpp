#include "commands/bridge_answers.h"

#include "platform/session_capabilities.h"

namespace velmora::commands {

std::string_view word(DesktopPlatform platform) {
  switch (platform) {
    case DesktopPlatform::linux_desktop: return "linux";
    case DesktopPlatform::windows: return "windows";
  }
  return "linux";
}

core::json::Json DesktopCapabilities::to_json() const {
  core::json::Json out = core::json::Json::object();
  out["platform"] = std::string(word(platform));
  out["session"] = std::string(core::word(session));
  out["screenshot"] = screenshot;
  out["recording"] = recording;
  out["windowRecording"] = window_recording;
  out["microphone"] = microphone;
  out["systemAudio"] = system_audio;
  out["camera"] = camera;
  out["cursorCapture"] = cursor_capture;
  out["clickFeedback"] = click_feedback;
  out["videoEditor"] = video_editor;
  out["globalShortcuts"] = global_shortcuts;
  out["windowsGraphicsCaptureBackend"] = windows_graphics_capture_backend;
  out["wasapiSystemAudioBackend"] = wasapi_system_audio_backend;
  out["mediaFoundationRecordingBackend"] = media_foundation_recording_backend;
  out["mediaFoundationEditorBackend"] = media_foundation_editor_backend;
  return out;
}

CommandResult<PermissionStatusAnswer> accessibility_status(std::shared_ptr<const AccessibilityTrust> trust) {
  // Never "denied": withdrawn trust reads exactly like trust never asked for.
  bool trusted = trust && trust->trusted();
  return PermissionStatusAnswer{trusted ? commands::PermissionStatus::granted : commands::PermissionStatus::not_determined};
}

CommandResult<DesktopCapabilities> desktop_capabilities() {
  // X11 with XCB (Composite for single windows, XFixes for the cursor),
  // PulseAudio for the microphone and the default sink's monitor, V4L2 for
  // cameras, as far as the session lets them reach the screen; screenshots in
  // either session (a Wayland desktop's through its Screenshot portal); the
  // Windows backends do not exist here.
  const platform::SessionCapabilities session = platform::running_session();
  return DesktopCapabilities{
      .platform = DesktopPlatform::linux_desktop,
      .session = session.kind,
      .screenshot = true,
      .recording = session.recording,
      .window_recording = session.recording && session.window_listing,
      .microphone = true,
      .system_audio = true,
      .camera = true,
      .cursor_capture = session.recording,
      .click_feedback = session.screen_capture,
      .video_editor = true,
      .global_shortcuts = session.global_shortcuts,
      .windows_graphics_capture_backend = false,
      .wasapi_system_audio_backend = false,
      .media_foundation_recording_backend = false,
      .media_foundation_editor_backend = false,
  };
}

// X11 offers no extended-dynamic-range output and WebKitGTK no HDR canvas.
CommandResult<bool> hdr_supported() { return false; }
CommandResult<bool> hdr_canvas_supported() { return false; }

CommandResult<bool> shortcut_status(AppStatePtr state) { return state->shortcuts_ready.load(); }

CommandResult<shell::PortalShortcutsStatus> global_shortcut_bindings(AppStatePtr state) {
  return state->portal_shortcuts.get().value_or(shell::PortalShortcutsStatus{});
}

CommandResult<platform::types::CaptureContextPayload> active_capture_context(AppStatePtr state) { return state->active_context(); }

namespace {

constexpr CommandEntry kEntries[] = {
    command<"accessibility_status", Runs::blocking, &accessibility_status, Accessibility>(),
    command<"active_capture_context", Runs::sync, &active_capture_context, State>(),
    command<"desktop_capabilities", Runs::sync, &desktop_capabilities>(),
    command<"global_shortcut_bindings", Runs::sync, &global_shortcut_bindings, State>(),
    command<"hdr_canvas_supported", Runs::sync, &hdr_canvas_supported>(),
    command<"hdr_supported", Runs::sync, &hdr_supported>(),
    command<"shortcut_status", Runs::sync, &shortcut_status, State>(),
};

}  // namespace

std::span<const CommandEntry> bridge_answer_commands() { return kEntries; }

}  // namespace velmora::commands
