/*
 * Places the controller panel beside the captured region, builds the route that carries the
 * capture's id to it, and returns pointer and focus to the owning editor.
 */
#include "capture/scrolling/controller.h"

#include <algorithm>

namespace velmora::capture::scrolling {

ControllerRect controller_geometry(const platform::types::Rect& display, const platform::types::Rect& region) {
  constexpr double kWidth = 320;
  constexpr double kMargin = 16;
  const double height = std::clamp(display.height - 32, 320.0, 680.0);
  double x = region.x + region.width + kMargin;
  // On a display 1920 wide at x = 0, a region at 1500 of width 300 gives x = 1816; 1816 + 320
  // passes 1904, so the panel goes left, to 1500 - 320 - 16 = 1164.
  if (display.x + display.width - kMargin < x + kWidth) {
    x = region.x - kWidth - kMargin;
    if (x < display.x + kMargin) x = display.x + display.width - kWidth - kMargin;
  }
  const double y = display.y + (display.height - height) * 0.5;
  return {x, y, kWidth, height};
}

std::string controller_route(std::string_view scroll_session_id) {
  return "index.html?view=scroll-capture&sessionId=" + std::string(scroll_session_id);
}

void restore_owner(ScrollWindows& windows, const std::string& owner_label) {
  if (!windows.window_exists(owner_label)) return;
  (void)windows.set_ignores_cursor(owner_label, false);
  windows.show_and_focus(owner_label);
}

}  // namespace velmora::capture::scrolling
