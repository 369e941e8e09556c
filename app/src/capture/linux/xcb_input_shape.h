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

// Sets the input shape of `window` to the union of `shape` (window pixels), or
// back to the whole window for none. Unsupported when the server has no SHAPE
// extension, Failed when the server refuses the request.
std::expected<void, editor_pointer::CapturePanelError> set_input_shape(
    xcb_connection_t* connection, std::uint32_t window, const std::optional<std::vector<editor_pointer::PixelRect>>& shape);

// The same for the bounding shape: outside it the window is not drawn at all, so
// the screen there shows (and a grab of the screen reads) the windows below.
std::expected<void, editor_pointer::CapturePanelError> set_bounding_shape(
    xcb_connection_t* connection, std::uint32_t window, const std::optional<std::vector<editor_pointer::PixelRect>>& shape);

}  // namespace velmora::capture::linux
