/*
 * Fits the preview to the work area: in 1000 x 400 at 0,0, a 720 x 480 window becomes 720 x 368 at
 * 140,16.
 */
#include "linux_delivery/preview_geometry.h"

#include <algorithm>

namespace velmora::linux_delivery {

PreviewRect place_preview(int width, int height, const PreviewRect& work) {
  int w = std::min(width, std::max(work.width - 32, 1));
  int h = std::min(height, std::max(work.height - 32, 1));
  return {work.x + (work.width - w) / 2, work.y + (work.height - h) / 2, w, h};
}

}  // namespace velmora::linux_delivery
