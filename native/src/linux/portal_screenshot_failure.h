#pragma once
// What the helper answers when the desktop's Screenshot portal gave no picture:
// each way the portal fails gets the advice that helps with it.

#include "linux/portal_screenshot.h"
#include "protocol/native_service_error.h"

namespace velmora::native::linux_platform {

// Unavailable: the session keeps the screen out of reach (not recoverable).
// Refused: the desktop's privacy settings. Timed out: the desktop did not
// answer at all, which selecting again cannot mend: its portal is asked to be
// tried again in a moment or checked. Failed: an answer without a picture.
protocol::NativeServiceError screenshot_portal_failure(const PortalScreenshotFailure& failure);

}  // namespace velmora::native::linux_platform
