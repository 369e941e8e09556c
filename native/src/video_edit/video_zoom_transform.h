#pragma once

namespace velmora::native::video_edit {

// How a zoom shows the content: a content point p (fractions, origin top-left)
// appears at scale × p + (x, y) of the output frame. (1, 0, 0) is no zoom.
struct VideoZoomTransform {
  double scale = 1;
  double x = 0;
  double y = 0;
  bool operator==(const VideoZoomTransform&) const = default;
};

}  // namespace velmora::native::video_edit
