#pragma once
// The status-bar icons, drawn in code: 36 x 36 RGBA, rows top to bottom.

#include <cstdint>
#include <vector>

namespace velmora::overlay {

inline constexpr int kTrayIconSize = 36;

// A viewfinder (four corner brackets) with a diagonal cross, black with the
// alpha of each pixel's coverage: a template the desktop tints.
std::vector<std::uint8_t> idle_status_icon();
// A red disc of radius 13 in the middle: shown as it is while recording.
std::vector<std::uint8_t> recording_status_icon();

}  // namespace velmora::overlay
