// The X11 pieces of the capture overlays under a private Xvfb: the pointer in
// global points and the editors' input shapes.

#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "../shell_gui_support.h"
#include "capture/linux/xcb_input_shape.h"
#include "capture/linux/xcb_pointer.h"
#include "capture_test_support.h"

namespace velmora::capture::linux {
namespace {

using editor_pointer::PixelRect;

struct Connection {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  ~Connection() { xcb_disconnect(c); }

  xcb_window_t window(std::uint16_t width, std::uint16_t height) {
    xcb_window_t id = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, id);
    xcb_flush(c);
    return id;
  }

  std::vector<PixelRect> input_rectangles(xcb_window_t window) {
    std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&std::free)> reply(
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_INPUT), nullptr),
        &std::free);
    std::vector<PixelRect> out;
    if (!reply) return out;
    auto* rects = xcb_shape_get_rectangles_rectangles(reply.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
      out.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    return out;
  }
};

TEST(X11Capture, InputShapeIsTheRegionsOrTheWholeWindow) {
  ASSERT_TRUE(shell::testing::shared_display().ok());
  Connection x;
  auto window = x.window(400, 300);
  auto shape = editor_pointer::input_shape({{0.4, 0.4, 0.2, 0.2}}, 400, 300);
  ASSERT_TRUE(set_input_shape(x.c, window, shape));
  EXPECT_EQ(x.input_rectangles(window), (std::vector<PixelRect>{{160, 120, 81, 61}}));
  ASSERT_TRUE(set_input_shape(x.c, window, std::nullopt));
  EXPECT_EQ(x.input_rectangles(window), (std::vector<PixelRect>{{0, 0, 400, 300}}));
  EXPECT_EQ(set_input_shape(x.c, 0x7fffff, shape), std::unexpected(editor_pointer::CapturePanelError::Failed));
}

TEST(X11Capture, PointerInGlobalPoints) {
  ASSERT_TRUE(shell::testing::shared_display().ok());
  Connection x;
  xcb_warp_pointer(x.c, XCB_NONE, x.screen->root, 0, 0, 0, 0, 500, 300);
  xcb_flush(x.c);
  free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
  auto pointer = open_xcb_pointer();
  ASSERT_TRUE(pointer);
  platform::types::CaptureContextPayload context;
  struct Case {
    double scale;
    display_tracker::Point expected;
  };
  for (const Case c : {Case{1, {500, 300}}, Case{2, {250, 150}}}) {
    SCOPED_TRACE(c.scale);
    context.displays = {testing::display("M", {0, 0, 1280 / c.scale, 800 / c.scale}, c.scale)};
    context.displays[0].is_primary = true;
    EXPECT_EQ(pointer->query(context), c.expected);
  }
  context.displays.clear();
  EXPECT_FALSE(pointer->query(context));
}

}  // namespace
}  // namespace velmora::capture::linux
