#pragma once
// The commands the bridge answers itself, from the platform or from AppState.

#include <span>

#include "bridge/command.h"
#include "commands/app_state.h"
#include "commands/permission_status.h"
#include "core/session_kind.h"

namespace velmora::commands {

using namespace bridge;

enum class DesktopPlatform { linux_desktop, windows };

std::string_view word(DesktopPlatform platform);

// What this platform offers in the running session, the same on every call.
struct DesktopCapabilities {
  DesktopPlatform platform;
  core::SessionKind session;
  bool screenshot;
  bool recording;
  bool window_recording;
  bool microphone;
  bool system_audio;
  bool camera;
  bool cursor_capture;
  bool click_feedback;
  bool video_editor;
  bool global_shortcuts;
  bool windows_graphics_capture_backend;
  bool wasapi_system_audio_backend;
  bool media_foundation_recording_backend;
  bool media_foundation_editor_backend;

  core::json::Json to_json() const;
};

struct PermissionStatusAnswer {
  commands::PermissionStatus status;
  core::json::Json to_json() const { return std::string(word(status)); }
};

CommandResult<PermissionStatusAnswer> accessibility_status(std::shared_ptr<const AccessibilityTrust> trust);
CommandResult<DesktopCapabilities> desktop_capabilities();
CommandResult<bool> hdr_supported();
CommandResult<bool> hdr_canvas_supported();
CommandResult<bool> shortcut_status(AppStatePtr state);
// The desktop portal's answer about the global shortcuts (absent until it has one).
CommandResult<shell::PortalShortcutsStatus> global_shortcut_bindings(AppStatePtr state);
CommandResult<platform::types::CaptureContextPayload> active_capture_context(AppStatePtr state);

std::span<const CommandEntry> bridge_answer_commands();

}  // namespace velmora::commands
