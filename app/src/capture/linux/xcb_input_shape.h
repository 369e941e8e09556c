#pragma once
// Click-through on X11: the input shape of a window. Clicks outside it go to the
// windows below, decided by the X server itself.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "capture/editor_pointer/editor_regions.h"

typedef struct xcb_connection_t xcb_connection_t;

namespace velmora::capture::linux {

// A shape request sent and flushed, whose answer is not read yet.
struct ShapeRequest {
  unsigned int sequence = 0;
};

// Sends a request that sets the input shape of `window` to the union of
// `shape` (window pixels), or back to the whole window for none, and returns
// without waiting for the server. Unsupported when the server has no SHAPE
// extension (known once the connection has asked).
std::expected<ShapeRequest, editor_pointer::CapturePanelError> send_input_shape(
    xcb_connection_t* connection, std::uint32_t window, const std::optional<std::vector<editor_pointer::PixelRect>>& shape);

// The same for the bounding shape: outside it the window is not drawn at all, so
// the screen there shows (and a grab of the screen reads) the windows below.
std::expected<ShapeRequest, editor_pointer::CapturePanelError> send_bounding_shape(
    xcb_connection_t* connection, std::uint32_t window, const std::optional<std::vector<editor_pointer::PixelRect>>& shape);

// Waits for the server's answer to a sent request: Failed when it refused it.
// A round trip, so never on the GTK main thread; any thread may wait.
std::expected<void, editor_pointer::CapturePanelError> check_shape(xcb_connection_t* connection, ShapeRequest request);

// Sends and waits: the input shape is set when this returns.
std::expected<void, editor_pointer::CapturePanelError> set_input_shape(
    xcb_connection_t* connection, std::uint32_t window, const std::optional<std::vector<editor_pointer::PixelRect>>& shape);

}  // namespace velmora::capture::linux
