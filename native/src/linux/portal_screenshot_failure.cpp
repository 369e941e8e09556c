/*
 * Turns each kind of screenshot portal failure into an error code, a message for the user and a
 * flag that says whether trying again can help, which is false only when the portal is
 * unavailable.
 */
#include "linux/portal_screenshot_failure.h"

#include "core/session_kind.h"

namespace velmora::native::linux_platform {

// Only the kind of failure decides the answer; its detail text is not passed on.
protocol::NativeServiceError screenshot_portal_failure(const PortalScreenshotFailure& failure) {
  using protocol::NativeErrorCode;
  switch (failure.error) {
    case PortalScreenshotError::unavailable:
      // Trying again cannot help: the session itself has to change.
      return {NativeErrorCode::recordingUnsupported, std::string(core::kWaylandCaptureRefusal), false};
    case PortalScreenshotError::refused:
      return {NativeErrorCode::permissionDenied,
              "The desktop did not allow the screenshot. Allow Velmora to take screenshots in the desktop's privacy "
              "settings, then try again.",
              true};
    case PortalScreenshotError::timed_out:
      return {NativeErrorCode::captureFailed,
              "The desktop's screenshot service did not answer in time. Try again in a moment; if it keeps "
              "happening, check that the desktop's screen-sharing portal (xdg-desktop-portal) is running.",
              true};
    // A screenshot request is never given up on by its caller.
    case PortalScreenshotError::abandoned:
    // Both kinds leave the switch for the general answer below. Without a default label, a
    // compiler can warn when a new kind has no case.
    case PortalScreenshotError::failed: break;
  }
  return {NativeErrorCode::captureFailed, "The desktop's screenshot service gave no picture of the screen. Try again.",
          true};
}

}  // namespace velmora::native::linux_platform
