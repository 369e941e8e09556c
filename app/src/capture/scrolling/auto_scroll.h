#pragma once
// Automatic scrolling: which application window under the region receives the
// wheel steps, and whether one step may be posted now. The decisions are pure;
// the pointer, the stacking list and the wheel click come from ScrollInput.
//
// X11 only has discrete wheel clicks (buttons 4 and 5), each one toolkit step,
// so a step is one click rather than a burst of small pixel amounts.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "bridge/command_error.h"
#include "capture/scrolling/store.h"
#include "platform/types.h"

namespace velmora::capture::scrolling {

enum class ScrollDirection { up, down };

// In X pixels of the root window; the step divides by the display's scale.
struct ScrollPoint {
  double x = 0;
  double y = 0;
};

// One entry of the stacking list, as the X server reports it.
struct StackedWindow {
  std::uint32_t window = 0;  // the client window, as the helper's listing names it
  std::int32_t owner_pid = 0;
  std::uint32_t layer = 0;
  platform::types::Rect bounds;  // X pixels of the root window
};

// The desktop side of a step. Any thread; each call is short.
class ScrollInput {
 public:
  virtual ~ScrollInput() = default;
  // Whether the accessibility bus answers.
  virtual bool trusted() = 0;
  // False when the wheel click cannot be made (no XTest).
  virtual bool can_post() = 0;
  virtual std::optional<ScrollPoint> pointer() = 0;
  // Front to back; none when the list cannot be read.
  virtual std::optional<std::vector<StackedWindow>> windows_front_to_back() = 0;
  // One wheel click at the pointer: button 4 for up, 5 for down.
  virtual bool post_wheel(ScrollDirection direction) = 0;
};

// A decimal window number with an optional leading "+", no overflow.
std::optional<std::uint32_t> parse_window_number(std::string_view text);

std::optional<AutoScrollTarget> auto_scroll_target(const std::vector<platform::types::WindowInfo>& windows,
                                                   const platform::types::CaptureRequest& request,
                                                   std::int32_t own_pid);

bool skipped_layer(std::uint32_t layer);

// Under the store's lock: stores the controller frame, checks the target and
// the pointer, and posts one click when the window under the pointer is the
// target. True when a click was posted.
std::expected<bool, bridge::CommandError> post_auto_scroll_substep(ScrollCaptureStore& store, ScrollInput& input,
                                                                    std::string_view scroll_session_id,
                                                                    ControllerRect controller,
                                                                    ScrollDirection direction, std::int32_t own_pid);

namespace messages {
inline constexpr std::string_view kNoTarget = "Auto scroll could not identify a target application in the selected area.";
inline constexpr std::string_view kNoTrust = "Auto scroll requires Accessibility permission.";
inline constexpr std::string_view kInputUnavailable = "Auto scroll is temporarily unavailable.";
inline constexpr std::string_view kListUnavailable = "The auto-scroll target is temporarily unavailable.";
inline constexpr std::string_view kControllerUnavailable = "The scrolling capture controller is unavailable.";
}  // namespace messages

}  // namespace velmora::capture::scrolling
