#pragma once
// Where the preview window goes: its size kept, but limited on each axis to
// the work area less 32 points (at least 1), and centred in the work area.

namespace velmora::linux_delivery {

struct PreviewRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PreviewRect&) const = default;
};

PreviewRect place_preview(int width, int height, const PreviewRect& work_area);

}  // namespace velmora::linux_delivery
