#pragma once
// The whole desktop through the desktop's Screenshot portal
// (org.freedesktop.portal.Screenshot), asked without its dialog: the one way a
// program of a Wayland session reads the screen's pixels without a stream.

#include <chrono>
#include <expected>
#include <string>

#include "linux/portal_request.h"
#include "screenshot/screen.h"

namespace velmora::native::linux_platform {

// Its failures are the portal's own: unavailable (no bus or no Screenshot
// portal), refused, failed (no readable image), timed_out.
using PortalScreenshotError = PortalError;
using PortalScreenshotFailure = PortalFailure;

// Asks the portal on the session bus and waits for its answer within `limit`.
// The exchange runs on a thread of its own with its own GLib context, so the
// caller's thread (the main one included) never dispatches its signals. The
// file the portal wrote for this request is read and removed.
std::expected<screenshot::ScreenImage, PortalScreenshotFailure> portal_screenshot(std::chrono::milliseconds limit);

// `pixels`, the portal's picture of a desktop `desktop_width` x
// `desktop_height` logical pixels wide, cut to `area` of it in the own pixels
// of the output there, `scale` of them per logical pixel: the cut is `area`'s
// size times `scale`. The portal pictures every output at the largest scale
// of them, so an output of that scale is copied pixel for pixel and one of a
// smaller scale takes the nearest of the picture's pixels. `area` lies within
// the desktop.
screenshot::ScreenImage cut_to_desktop(const screenshot::ScreenImage& pixels, std::int64_t desktop_width,
                                       std::int64_t desktop_height, const screenshot::PixelRect& area,
                                       double scale = 1);

}  // namespace velmora::native::linux_platform
