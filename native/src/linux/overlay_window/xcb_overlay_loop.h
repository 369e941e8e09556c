#pragma once
// The overlay loop over XCB: one connection and one thread for the helper's
// overlay windows. The windows are override-redirect top-levels (never
// managed, never in a taskbar, on every desktop), raised again whenever
// another top-level is configured or mapped, and marked
// _VELMORA_CAPTURE_SHARING = 0. With a compositing manager they use a 32-bit
// ARGB visual; without one, the default visual with an XShape bounding region
// cut from the picture's alpha, drawn opaque.

#include <memory>

#include "protocol/native_failure.h"
#include "recording/overlay_window.h"

namespace velmora::native::linux_platform {

// Connects to $DISPLAY and starts the thread; recordingFailed without a display.
protocol::NativeResult<std::shared_ptr<recording::OverlayLoop>> start_xcb_overlay_loop();

}  // namespace velmora::native::linux_platform
