#pragma once
// The outputs of the Wayland session the helper runs in, as the compositor
// announces them (wl_output): each one's place in the desktop's logical
// coordinates and its own pixel size. Xwayland's RandR mirrors only the
// logical geometry, so a scaled output's real pixels are read here.

#include <cstdint>
#include <span>
#include <vector>

#include "screenshot/screen.h"

namespace velmora::native::linux_platform {

struct WaylandOutput {
  std::int64_t x = 0;  // the output's top-left in the desktop's logical coordinates
  std::int64_t y = 0;
  std::int64_t pixel_width = 0;  // its current mode, turned as the output is
  std::int64_t pixel_height = 0;
  bool operator==(const WaylandOutput&) const = default;
};

// The session's outputs ($WAYLAND_DISPLAY); none when no compositor answers.
std::vector<WaylandOutput> wayland_outputs();

// The pixels of an output per pixel of `monitor`, an Xwayland monitor in root
// (logical) pixels: the output at its top-left, its width in pixels over the
// monitor's; 1 where no output is there.
double pixel_scale_for(const screenshot::PixelRect& monitor, std::span<const WaylandOutput> outputs);

}  // namespace velmora::native::linux_platform
