#pragma once
// The screen pixels that our own windows cover during a recording (the control
// bar, the border, the overlays, their tooltips and menus), as the screen
// stream last found them. The interaction recorder leaves out input over them,
// so neither a click on the bar nor the pointer resting on it steers the edited
// video's cursor follow. Written by the stream's grab thread, read by the
// interaction recorder's threads.

#include <mutex>

#include "recording/exclusion_repair_plan.h"

namespace velmora::native::recording {

class ExcludedScreenArea {
 public:
  void set(PixelRegion region);
  // `x`, `y` in root pixels.
  bool contains(double x, double y) const;

 private:
  mutable std::mutex mutex_;  // guards region_
  PixelRegion region_;
};

}  // namespace velmora::native::recording
