/*
 * Turns a pin's menu into actions on its window. control_menu builds entries whose ids carry the
 * pin id and an action, dispatch_control parses such an id back, and control_action carries it
 * out. Zooming reads sizes in pixels, computes in logical units by dividing by the window's scale,
 * and returns to pixels to keep the window inside its work area.
 */
#include "results/pins/pin_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmora::results::pins {

namespace {

using bridge::CommandError;

// Percentages, each sent as the action "opacity-N". A new step must also be accepted by
// opacity_of, or choosing it ends in the pin error.
constexpr int kOpacitySteps[] = {25, 50, 75, 100};

// ceil(scale x logical), within the unsigned 32-bit range the window system
// takes, and then within int for the arithmetic of positions.
std::int64_t pixels(double scale, double logical) {
  // Rounds up so that a fraction still claims its pixel: 333 at scale 1.5 is 499.5, so 500.
  double value = std::ceil(scale * logical);
  // Written as a negation so that NaN gives 0 too.
  if (!(value > 0)) return 0;
  // The cap comes before the cast, since converting a double beyond the target's range is
  // undefined.
  value = std::min(value, static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
  return static_cast<std::int64_t>(value);
}

// The old edge kept when the window fits, pulled back inside otherwise; a window
// wider than the work area starts at its edge.
std::int64_t clamp_edge(std::int64_t edge, std::int64_t area_start, std::int64_t area_length, std::int64_t length) {
  // With an area from 0 to 1920, a 500 wide window at 1600 moves to 1420, and a 2000 wide one goes
  // to 0. Handling the wider window apart also keeps the upper bound from falling below the lower,
  // which std::clamp forbids.
  std::int64_t largest = length > area_length ? area_start : area_start + (area_length - length);
  return std::clamp(edge, area_start, largest);
}

// Everything is looked up and computed before the first change, so a missing item, frame or work
// area leaves the window untouched. If the move fails, the new size stays.
std::expected<void, CommandError> zoom(PinWindows& windows, const std::string& label, const std::string& id,
                                       std::string_view action, const ImageLookup& image) {
  auto item = image(id);
  if (!item) return std::unexpected(item.error());
  auto frame = windows.frame(label);
  // The scale is a divisor below, so zero, negative and non-finite values are refused.
  if (!frame || !std::isfinite(frame->scale) || frame->scale <= 0) return std::unexpected(pin_error());
  auto area = windows.work_area(label);
  if (!area) return std::unexpected(pin_error());
  // Pixels to logical units: 1200 pixels at scale 2 are 600.
  Size current{frame->inner_width / frame->scale, frame->inner_height / frame->scale};
  Size work{area->width / frame->scale, area->height / frame->scale};
  auto size = zoom_size(action, current, base_size(*item), work);
  if (!size) return std::unexpected(size.error());
  if (!windows.set_inner_size(label, *size)) return std::unexpected(pin_error());
  // Uses the size just requested with the outer position read before the resize; the frame isn't
  // read again.
  std::int64_t x = clamp_edge(frame->outer_x, area->x, area->width, pixels(frame->scale, size->width));
  std::int64_t y = clamp_edge(frame->outer_y, area->y, area->height, pixels(frame->scale, size->height));
  if (!windows.move_outer(label, static_cast<int>(x), static_cast<int>(y))) return std::unexpected(pin_error());
  return {};
}

}  // namespace

std::expected<void, CommandError> control_action(PinWindows& windows, const std::string& label,
                                                 std::string_view action, const ImageLookup& image) {
  auto id = pin_id(label);
  if (!id) return std::unexpected(id.error());
  if (!windows.exists(label)) return std::unexpected(pin_error());
  if (auto opacity = opacity_of(action)) {
    if (!windows.set_opacity(label, *opacity)) return std::unexpected(pin_error());
    return {};
  }
  if (action == "mouse") {
    auto on = windows.click_through(label);
    // Toggles the state read from the window. An unreadable state is a failure and isn't taken for
    // "off".
    if (!on || !windows.set_click_through(label, !*on)) return std::unexpected(pin_error());
    return {};
  }
  if (action == "close") {
    if (!windows.close(label)) return std::unexpected(pin_error());
    return {};
  }
  if (!is_zoom_action(action)) return std::unexpected(pin_error());
  return zoom(windows, label, *id, action, image);
}

std::expected<std::vector<MenuEntry>, CommandError> control_menu(PinWindows& windows, const std::string& label,
                                                                const PinControlLabels& labels) {
  auto id = pin_id(label);
  if (!id) return std::unexpected(id.error());
  auto opacity = windows.opacity(label);
  auto ignoring = windows.click_through(label);
  if (!opacity || !ignoring) return std::unexpected(pin_error());
  MenuEntry steps{"", std::string(labels.opacity), false, false, {}};
  for (int step : kOpacitySteps) {
    // The opacity read back may differ slightly from the step that was set: 0.749 gives 74.9 and
    // still ticks 75. An opacity between steps, such as 0.6, ticks none.
    bool checked = std::abs(*opacity * 100 - step) < 1;
    steps.children.push_back(
        {control_id(*id, "opacity-" + std::to_string(step)), std::to_string(step) + "%", true, checked, {}});
  }
  std::vector<MenuEntry> entries;
  entries.push_back(std::move(steps));
  entries.push_back({control_id(*id, "out"), std::string(labels.zoom_out), false, false, {}});
  entries.push_back({control_id(*id, "in"), std::string(labels.zoom_in), false, false, {}});
  entries.push_back({control_id(*id, "fit"), std::string(labels.reset_size), false, false, {}});
  entries.push_back({control_id(*id, "mouse"), std::string(labels.ignore_mouse), true, *ignoring, {}});
  entries.push_back({control_id(*id, "close"), std::string(labels.close_pin), false, false, {}});
  return entries;
}

bool dispatch_control(PinWindows& windows, std::string_view id, const ImageLookup& image,
                      const std::function<void()>& report_failure) {
  auto control = parse_control_id(id);
  if (!control) return false;
  const std::string label = pin_label(control->pin_id);
  // A pin id that is empty, or whose window has closed since the menu opened, is a failed control
  // and not a foreign id, so it is reported and still counts as handled.
  bool ok = !control->pin_id.empty() && windows.exists(label) &&
            control_action(windows, label, control->action, image).has_value();
  if (!ok && report_failure) report_failure();
  return true;
}

}  // namespace velmora::results::pins
