/*
 * Sets or clears a window's SHAPE regions through XCB, for input and for drawing. Both senders
 * share one helper that queues a checked request, flushes it and hands back only its sequence
 * number. That number is the whole link between sending and checking, so the answer can be awaited
 * later, even on another thread, but only on the connection that sent it.
 */
#include "capture/linux/xcb_input_shape.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace velmora::capture::linux {

using editor_pointer::CapturePanelError;

namespace {

std::expected<ShapeRequest, CapturePanelError> send_shape(
    xcb_connection_t* connection, std::uint32_t window, xcb_shape_kind_t kind,
    const std::optional<std::vector<editor_pointer::PixelRect>>& shape) {
  // XCB caches this reply and owns it, so it is not freed here; the first call on a connection may
  // wait for the server.
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shape_id);
  if (extension == nullptr || !extension->present) return std::unexpected(CapturePanelError::Unsupported);
  xcb_void_cookie_t cookie;
  if (!shape) {
    // No mask: the input region is the window's whole bounding region again.
    cookie = xcb_shape_mask_checked(connection, XCB_SHAPE_SO_SET, kind, window, 0, 0, XCB_NONE);
  } else {
    // An empty list differs from no list: zero rectangles make an empty region, so an input shape
    // then takes no clicks at all.
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(shape->size());
    for (const auto& r : *shape) {
      rects.push_back({static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y),
                       static_cast<std::uint16_t>(r.width), static_cast<std::uint16_t>(r.height)});
    }
    cookie = xcb_shape_rectangles_checked(connection, XCB_SHAPE_SO_SET, kind,
                                          XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                                          static_cast<std::uint32_t>(rects.size()), rects.data());
  }
  // XCB buffers requests; without the flush the shape could stay unsent until something else used
  // the connection.
  xcb_flush(connection);
  return ShapeRequest{cookie.sequence};
}

}  // namespace

std::expected<ShapeRequest, CapturePanelError> send_input_shape(
    xcb_connection_t* connection, std::uint32_t window, const std::optional<std::vector<editor_pointer::PixelRect>>& shape) {
  return send_shape(connection, window, XCB_SHAPE_SK_INPUT, shape);
}

std::expected<ShapeRequest, CapturePanelError> send_bounding_shape(
    xcb_connection_t* connection, std::uint32_t window, const std::optional<std::vector<editor_pointer::PixelRect>>& shape) {
  return send_shape(connection, window, XCB_SHAPE_SK_BOUNDING, shape);
}

std::expected<void, CapturePanelError> check_shape(xcb_connection_t* connection, ShapeRequest request) {
  // The checked form keeps an error for this call instead of the event queue; the error is
  // malloc'ed and ours to free.
  xcb_generic_error_t* error = xcb_request_check(connection, xcb_void_cookie_t{request.sequence});
  if (error != nullptr) {
    std::free(error);
    return std::unexpected(CapturePanelError::Failed);
  }
  return {};
}

std::expected<void, CapturePanelError> set_input_shape(xcb_connection_t* connection, std::uint32_t window,
                                                       const std::optional<std::vector<editor_pointer::PixelRect>>& shape) {
  auto sent = send_input_shape(connection, window, shape);
  if (!sent) return std::unexpected(sent.error());
  return check_shape(connection, *sent);
}

}  // namespace velmora::capture::linux
