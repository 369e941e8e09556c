#pragma once
// The element readers and rules that the hit test, the drag selection and the
// content edges share, and the hit test of the web element under the pointer.
// Every operation runs on the tree's thread and declines (gives nothing) rather
// than report an error.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "capture/accessibility/tree.h"
#include "capture/display_tracker/tracker_pass.h"
#include "platform/types.h"

namespace velmora::capture::accessibility {

inline constexpr std::size_t kMaxRoleUnits = 128;  // UTF-16 units
inline constexpr double kMinUsableSide = 4;
inline constexpr double kMaxUsableShare = 0.96;
inline constexpr double kWindowTolerance = 1;
inline constexpr int kMaxClimb = 48;
inline constexpr Seconds kMessageTimeout{0.01F};
inline constexpr Seconds kHitTestTimeout{0.04F};

struct WebElementHit {
  std::string role;
  std::string label;
  Rect frame;  // clipped to the window
  bool operator==(const WebElementHit&) const = default;
};

bool valid(const Rect& r);
// Half-open: left and top edges inside, right and bottom outside.
bool inside(const Rect& r, double x, double y);

std::optional<Rect> copy_frame(Tree& tree, const Element& element);
// The role, when it is at most 128 UTF-16 units long.
std::optional<std::string> copy_string_attribute(Tree& tree, const Element& element);
std::optional<Rect> usable_frame(const Rect& element, const Rect& window);
bool matching_window_frame(const Rect& element, const Rect& window);
bool role_can_define_web_element(std::string_view role);
std::string_view label_for_role(std::string_view role);
// Fails once the deadline has passed; else caps the next messages at the time
// left, and at 10 ms.
bool apply_deadline_timeout(Tree& tree, const Element& element, Clock::time_point deadline);

std::optional<WebElementHit> hit_test_web_element(Tree& tree, std::int32_t owner_pid, const Rect& window_frame,
                                                  double x, double y);

// The element a hit test offers for a pointer sample: kind webElement, the
// "ax:<window>:<role>:x:y:w:h" id with whole points (halves to even), z-index 0.
std::optional<platform::types::UiElementInfo> hit_test_element(
    Tree& tree, const capture::display_tracker::AccessibilityHitTestRequest& request);

std::string element_id(std::string_view window_id, std::string_view role, const Rect& frame);

}  // namespace velmora::capture::accessibility
