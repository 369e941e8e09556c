/*
 * Finds the web element under a screen point by asking the owning application's accessibility tree
 * for the element there and climbing through its parents. The climb remembers the first ancestor
 * with a usable frame but gives it only on reaching an AXWebArea, so native controls produce no
 * hit. hit_test_element wraps that result for one pointer sample. The frame, role and timeout
 * helpers hold no state of their own, and an empty optional or false from them means the caller
 * should give up or move on.
 */
#include "capture/accessibility/accessibility.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace velmora::capture::accessibility {

namespace {

bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

// Counts without converting: "a€😀" is 1 + 3 + 4 bytes and gives 1 + 1 + 2 = 4 units.
std::size_t utf16_units(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += c >= 0xF0 ? 2 : 1;        // four-byte sequences need a surrogate pair
  }
  return units;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kLabels{{
    {"AXLink", "Link"},
    {"AXList", "List"},
    {"AXImage", "Image"},
    {"AXTable", "Table"},
    {"AXGroup", "Group"},
    {"AXButton", "Button"},
    {"AXHeading", "Heading"},
    {"AXTextArea", "Text field"},
    {"AXTextField", "Text field"},
    {"AXCheckBox", "Checkbox"},
    {"AXStaticText", "Text"},
    {"AXRadioButton", "Radio button"},
    {"AXPopUpButton", "Menu"},
}};

constexpr std::array<std::string_view, 9> kNotWebElements{
    "AXSheet", "AXWindow", "AXWebArea", "AXToolbar", "AXMenuBar", "AXUnknown", "AXScrollArea", "AXApplication",
    "AXMenuBarItem"};

std::string whole(double v) {
  // The largest finite double prints 309 digits with this format, so sign and terminator fit as
  // well.
  char buffer[400];
  // nearbyint rounds halves to even; adding 0 turns -0 into 0.
  std::snprintf(buffer, sizeof buffer, "%.0f", std::nearbyint(v) + 0.0);
  return buffer;
}

}  // namespace

// Origins may be negative, as on a display left of the main one; only the sides must be above
// zero.
bool valid(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && positive_finite(r.width) && positive_finite(r.height);
}

bool inside(const Rect& r, double x, double y) { return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height; }

std::optional<Rect> copy_frame(Tree& tree, const Element& element) {
  if (!element) return std::nullopt;
  return tree.frame(element);
}

std::optional<std::string> copy_string_attribute(Tree& tree, const Element& element) {
  if (!element) return std::nullopt;
  auto role = tree.role(element);
  if (!role || utf16_units(*role) > kMaxRoleUnits) return std::nullopt;
  return role;
}

// Clips the element to the window, then refuses slivers and near-full-window areas. In a 1000 by
// 800 window the area limit is 768000, so 1000 by 760 passes and 1000 by 780 does not.
std::optional<Rect> usable_frame(const Rect& element, const Rect& window) {
  if (!valid(element) || !valid(window)) return std::nullopt;
  double x0 = std::fmax(element.x, window.x);
  double y0 = std::fmax(element.y, window.y);
  double x1 = std::fmin(element.x + element.width, window.x + window.width);
  double y1 = std::fmin(element.y + element.height, window.y + window.height);
  Rect r{x0, y0, x1 - x0, y1 - y0};
  // Rectangles that do not overlap come out with a negative side and are refused here. The negated
  // comparisons also refuse NaN.
  if (!(r.width >= kMinUsableSide) || !(r.height >= kMinUsableSide)) return std::nullopt;
  if (!(r.width * r.height < kMaxUsableShare * window.width * window.height)) return std::nullopt;
  return r;
}

bool matching_window_frame(const Rect& element, const Rect& window) {
  return valid(element) && valid(window) && std::fabs(element.x - window.x) <= kWindowTolerance &&
         std::fabs(element.y - window.y) <= kWindowTolerance &&
         std::fabs(element.width - window.width) <= kWindowTolerance &&
         std::fabs(element.height - window.height) <= kWindowTolerance;
}

bool role_can_define_web_element(std::string_view role) {
  for (auto r : kNotWebElements)
    if (r == role) return false;
  return true;
}

std::string_view label_for_role(std::string_view role) {
  for (const auto& [r, label] : kLabels)
    if (r == role) return label;
  return "Web element";
}

// Call it again before each message, because the time left shrinks: with 4 ms left the cap is 4
// ms, with 100 ms left it is 10 ms. False also means that the tree refused the timeout.
bool apply_deadline_timeout(Tree& tree, const Element& element, Clock::time_point deadline) {
  auto now = Clock::now();
  if (now >= deadline) return false;
  Seconds left = std::chrono::duration_cast<Seconds>(deadline - now);
  return tree.set_timeout(element, left < kMessageTimeout ? left : kMessageTimeout);
}

std::optional<WebElementHit> hit_test_web_element(Tree& tree, std::int32_t owner_pid, const Rect& window_frame,
                                                  double x, double y) {
  if (owner_pid < 1 || !std::isfinite(x) || !std::isfinite(y) || !valid(window_frame)) return std::nullopt;
  if (!tree.trusted()) return std::nullopt;
  Element app = tree.application(owner_pid);
  // The timeout has to be set before element_at, the first query that may wait on the other
  // application.
  if (!app || !tree.set_timeout(app, kHitTestTimeout)) return std::nullopt;
  AtPoint at = tree.element_at(app, static_cast<float>(x), static_cast<float>(y));
  if (at.status != AtPoint::Status::found || !at.element) return std::nullopt;

  std::optional<WebElementHit> candidate;
  Element current = std::move(at.element);
  // The bound also ends a climb whose parent links form a loop.
  for (int seen = 0; seen < kMaxClimb; ++seen) {
    auto role = copy_string_attribute(tree, current);
    // An unreadable or overlong role drops even a candidate already found, since the web area
    // above it can no longer be confirmed.
    if (!role) return std::nullopt;
    if (*role == "AXWebArea") return candidate;
    // The nearest usable ancestor wins. If a text is only 2 points high, its 20-point-high link
    // becomes the candidate, and later ancestors are checked only for their role.
    if (!candidate && role_can_define_web_element(*role)) {
      if (auto frame = copy_frame(tree, current)) {
        if (auto usable = usable_frame(*frame, window_frame))
          candidate = WebElementHit{*role, std::string(label_for_role(*role)), *usable};
      }
    }
    current = tree.parent(current);
    if (!current) return std::nullopt;
  }
  return std::nullopt;
}

// Window "42", role AXLink and frame 10.5, 20, 100.5, 30 give "ax:42:AXLink:10:20:100:30". Frames
// that round alike share an id.
std::string element_id(std::string_view window_id, std::string_view role, const Rect& frame) {
  std::string id = "ax:";
  id.append(window_id).append(":").append(role);
  for (double v : {frame.x, frame.y, frame.width, frame.height}) id.append(":").append(whole(v));
  return id;
}

std::optional<platform::types::UiElementInfo> hit_test_element(
    Tree& tree, const capture::display_tracker::AccessibilityHitTestRequest& request) {
  auto hit = hit_test_web_element(tree, request.owner_pid, request.window_frame, request.pointer.x, request.pointer.y);
  if (!hit) return std::nullopt;
  platform::types::UiElementInfo element;
  element.id = element_id(request.window_id, hit->role, hit->frame);
  element.display_id = request.display_id;
  element.label = hit->label;
  element.kind = platform::types::UiElementKind::web_element;
  element.frame_points = hit->frame;
  element.z_index = 0;
  return element;
}

}  // namespace velmora::capture::accessibility
