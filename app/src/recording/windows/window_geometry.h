#pragma once
// Where the recording control bar and the quick editor go on a monitor. Pure
// arithmetic over the monitor's work area, kept apart from the window code so
// its rounding and clamping can be checked with tables.

#include <vector>

#include "shell/window_presentation/geometry.h"

namespace velmora::recording::windows {

using shell::window_presentation::LogicalSize;
using shell::window_presentation::MonitorInfo;
using shell::window_presentation::PhysicalPoint;
using shell::window_presentation::PhysicalRect;

inline constexpr LogicalSize kControlBarSize{460, 96};
inline constexpr double kControlBarMargin = 24;

// The bar's outer position in pixels: the bottom right corner of the work area
// less the margin, never left of or above the work area.
PhysicalPoint control_bar_position(const MonitorInfo& monitor);

// Where a compositor shows the bar in the video it streams (a Wayland session:
// no client can repaint it from what lies beneath, as the X11 stream does), the
// bar keeps clear of `recorded` (pixels): the first corner of the work area,
// bottom right, bottom left, then top right (each `kControlBarMargin` in),
// where it shows no pixel of `recorded`. One rectangle over those three covers
// the top left one too; then the bottom right corner, as without one.
PhysicalPoint control_bar_position(const MonitorInfo& monitor, const PhysicalRect& recorded);

struct EditorPlan {
  LogicalSize size;
  LogicalSize min_size;
  PhysicalPoint position;
  bool operator==(const EditorPlan&) const = default;
};

// The quick editor: at most 720 x 480 points, at least 600 x 360, both bounded
// by the work area less 48 x 88 points, centred with 40 points of title bar.
EditorPlan completed_editor_plan(const MonitorInfo& monitor);

// Window shapes, as rectangles in the window's own pixels (no overlaps, top to
// bottom). The border's ring: bands of `thickness` along the four edges; the
// whole window when it is too small to have an inside.
std::vector<PhysicalRect> ring_shape(int width, int height, int thickness);
// The control bar's rounded panel drawn `inset` pixels inside the window, its
// corners cut row by row along a circle of `radius`; empty when nothing is left.
std::vector<PhysicalRect> rounded_panel_shape(int width, int height, int inset, int radius);

}  // namespace velmora::recording::windows
