#include "platform/session_capabilities.h"

#include <mutex>

namespace velmora::platform {
namespace {

std::mutex running_mutex;
SessionCapabilities running;  // guarded by running_mutex

}  // namespace

SessionCapabilities running_session() {
  std::lock_guard lock(running_mutex);
  return running;
}

void set_running_session(SessionCapabilities capabilities) {
  std::lock_guard lock(running_mutex);
  running = std::move(capabilities);
}

SessionCapabilities SessionCapabilities::of(core::SessionKind kind) {
  SessionCapabilities capabilities;
  capabilities.kind = kind;
  if (kind == core::SessionKind::x11) return capabilities;
  // Under a Wayland desktop's rootless Xwayland the screen's pixels, its
  // native windows and the keyboard outside X11 windows are all out of reach.
  // The helper freezes the displays through the desktop's Screenshot portal
  // instead, the overlays are the compositor's own surfaces, and recordings
  // stream through its ScreenCast portal.
  capabilities.screen_capture = false;
  capabilities.window_listing = false;
  capabilities.global_shortcuts = false;
  return capabilities;
}

std::optional<bridge::CommandError> SessionCapabilities::capture_refused() const {
  if (recording) return std::nullopt;
  return bridge::CommandError(bridge::PublicErrorCode::capture_unavailable, capture_refusal, false);
}

}  // namespace velmora::platform
