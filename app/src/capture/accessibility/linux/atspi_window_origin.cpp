/*
 * Computes the shift between window and screen coordinates from one reference element and shares
 * it through a map from element to window. Parents must be adopted before their children, since a
 * child on its parent's bus takes the window its parent already has, or gets none.
 */
#include "capture/accessibility/linux/atspi_window_origin.h"

namespace velmora::capture::accessibility::linux {

std::optional<PixelOffset> window_origin(const Reply& screen, const Reply& window) {
  if (!screen.answered() || !window.answered()) return std::nullopt;
  const auto& s = screen.numbers;
  const auto& w = window.numbers;
  // With equal sizes, screen x 110 and window x 10 give dx 100, which moved_to_screen adds back.
  if (s[2] <= 0 || s[3] <= 0 || s[2] != w[2] || s[3] != w[3]) return std::nullopt;
  return PixelOffset{s[0] - w[0], s[1] - w[1]};
}

Reply moved_to_screen(Reply window_extents, PixelOffset origin) {
  if (window_extents.answered()) {
    window_extents.numbers[0] += origin.dx;
    window_extents.numbers[1] += origin.dy;
  }
  return window_extents;
}

void WindowOrigin::learn(const Reply& screen, const Reply& window) {
  // The first outcome stays, so an unusable reference is not learned again.
  if (state_ != State::unknown) return;
  offset_ = window_origin(screen, window);
  state_ = offset_ ? State::known : State::unusable;
}

void WindowOrigins::adopt(const BusObject* parent, const BusObject& child) {
  if (parent == nullptr || windows_.contains(child)) return;
  if (parent->bus != child.bus) {
    windows_.emplace(child, std::make_shared<WindowOrigin>(child));
  } else if (auto it = windows_.find(*parent); it != windows_.end()) {
    windows_.emplace(child, it->second);
  }
}

WindowOrigin* WindowOrigins::of(const BusObject& object) const {
  auto it = windows_.find(object);
  return it == windows_.end() ? nullptr : it->second.get();
}

}  // namespace velmora::capture::accessibility::linux
