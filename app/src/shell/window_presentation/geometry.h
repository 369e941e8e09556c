#pragma once
// Where a new or returning interactive window goes. Pure arithmetic over the
// monitor layout, kept out of the window code so its rules can be checked with
// tables. Physical pixels and logical points are distinct types on purpose: a
// scaled monitor mixes them otherwise.

#include <optional>
#include <span>

namespace velmora::shell::window_presentation {

struct PhysicalPoint {
  int x = 0;
  int y = 0;
  bool operator==(const PhysicalPoint&) const = default;
};

struct PhysicalRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PhysicalRect&) const = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct MonitorInfo {
  PhysicalRect bounds;
  PhysicalRect work_area;
  double scale = 1.0;
};

// Logical points, as the openers give them.
struct WindowSizes {
  double preferred_width = 0;
  double preferred_height = 0;
  double min_width = 0;
  double min_height = 0;
};

struct FitPlan {
  LogicalSize min_size;
  LogicalSize size;
  PhysicalPoint position;  // outer position
  bool operator==(const FitPlan&) const = default;
};

// The new window's size on `monitor`: the preferred size, shrunk to the work area
// less 48 x 88 points of breathing room, centred horizontally and 40 points low.
FitPlan plan_fit(const MonitorInfo& monitor, const WindowSizes& sizes);

// A window covering less than 30 % of its own area on every monitor is brought
// back: centred in `target`'s work area. nullopt when it may stay.
std::optional<PhysicalPoint> bring_back_on_screen(const PhysicalRect& window, std::span<const MonitorInfo> monitors,
                                                  const std::optional<MonitorInfo>& target);

}  // namespace velmora::shell::window_presentation
