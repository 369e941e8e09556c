#pragma once
// Where the preview window goes and where its picture is drawn in it.

namespace velmora::history::file_actions {

struct PreviewRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PreviewRect&) const = default;
};

// The window's size kept, but limited on each axis to the work area less 32
// points (at least 1), and centred in the work area.
PreviewRect place_preview(int width, int height, const PreviewRect& work_area);

// A picture of `width` x `height` pixels fitted inside a `box_width` x
// `box_height` area, aspect kept, never enlarged, centred; at least 1 x 1.
PreviewRect fit_picture(int width, int height, int box_width, int box_height);

}  // namespace velmora::history::file_actions
