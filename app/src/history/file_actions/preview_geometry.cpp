/*
 * Computes the window's place on the screen and the picture's place in the window, in whole
 * numbers and without touching any toolkit.
 */
#include "history/file_actions/preview_geometry.h"

#include <algorithm>
#include <cmath>

namespace velmora::history::file_actions {

PreviewRect place_preview(int width, int height, const PreviewRect& work) {
  // A 720 x 480 window in a 640 x 400 work area becomes 608 x 368, with 16 left on every side.
  int w = std::min(width, std::max(work.width - 32, 1));
  int h = std::min(height, std::max(work.height - 32, 1));
  return {work.x + (work.width - w) / 2, work.y + (work.height - h) / 2, w, h};
}

PreviewRect fit_picture(int width, int height, int box_width, int box_height) {
  if (width <= 0 || height <= 0 || box_width <= 0 || box_height <= 0) return {0, 0, 1, 1};
  // The 1.0 prevents enlarging. For 4000 x 3000 in 720 x 480 the ratios are 0.18 and 0.16, so the
  // result is 640 x 480 at 40, 0.
  const double scale = std::min({1.0, static_cast<double>(box_width) / width, static_cast<double>(box_height) / height});
  int w = std::max(1, static_cast<int>(std::lround(width * scale)));
  // A very flat picture can round to nothing: 5000 x 2 in 720 x 480 gives a height of 0.288,
  // lifted to 1.
  int h = std::max(1, static_cast<int>(std::lround(height * scale)));
  w = std::min(w, box_width);
  h = std::min(h, box_height);
  return {(box_width - w) / 2, (box_height - h) / 2, w, h};
}

}  // namespace velmora::history::file_actions
