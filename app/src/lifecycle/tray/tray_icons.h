#pragma once
// The status-bar icons: 36 x 36 RGBA, rows top to bottom.

#include <cstdint>
#include <vector>

namespace velmora::lifecycle::tray {

inline constexpr int kTrayIconSize = 36;

// The application icon's artwork, in its own colours: Linux panels do not
// tint template images, and a black template vanishes on a dark panel.
std::vector<std::uint8_t> idle_status_icon();
// A red disc of radius 13 in the middle: shown as it is while recording.
std::vector<std::uint8_t> recording_status_icon();

}  // namespace velmora::lifecycle::tray
