/*
 * Works out, per window label, which rectangles take input and which are drawn, from two separate
 * records: the latest accepted report and the pass-through entry. A pass-through entry overrides
 * the report but does not stop new ones being stored, so ending it brings back the newest report.
 * In both results no value means the whole window, while an empty list means none of it.
 */
#include "capture/editor_pointer/editor_shapes.h"

#include <algorithm>

namespace velmora::capture::editor_pointer {

bool EditorShapes::accept(const std::string& label, std::vector<platform::types::Rect> regions,
                          std::uint64_t revision) {
  return reports_.accept(label, std::move(regions), revision);
}

// Switching on without a hole still records the label, so shape() is empty while bounding() leaves
// the window whole; switching on again replaces the earlier hole.
void EditorShapes::pass_through(const std::string& label, bool on, std::optional<PixelRect> hole) {
  if (on) passing_through_[label] = hole;
  else passing_through_.erase(label);
}

bool EditorShapes::passes_through(const std::string& label) const { return passing_through_.contains(label); }

std::optional<std::vector<PixelRect>> EditorShapes::shape(const std::string& label, std::uint32_t window_width,
                                                          std::uint32_t window_height) const {
  if (passes_through(label)) return std::vector<PixelRect>{};
  const EditorEntries::Entry* report = reports_.find(label);
  if (report == nullptr) return std::nullopt;
  return input_shape(report->regions, window_width, window_height);
}

std::optional<std::vector<PixelRect>> EditorShapes::bounding(const std::string& label, std::uint32_t window_width,
                                                             std::uint32_t window_height) const {
  auto found = passing_through_.find(label);
  if (found == passing_through_.end() || !found->second) return std::nullopt;
  // The hole clipped to the window, then the bands above and below it and the
  // pieces left and right of it.
  const std::int64_t w = window_width, h = window_height;
  const std::int64_t left = std::clamp<std::int64_t>(found->second->x, 0, w);
  const std::int64_t top = std::clamp<std::int64_t>(found->second->y, 0, h);
  // The sum is 64-bit so that x plus width cannot overflow, and left as the lower bound keeps a
  // hole beyond the window's edge from ending before it starts.
  const std::int64_t right = std::clamp<std::int64_t>(std::int64_t{found->second->x} + found->second->width, left, w);
  const std::int64_t bottom = std::clamp<std::int64_t>(std::int64_t{found->second->y} + found->second->height, top, h);
  std::vector<PixelRect> out;
  auto add = [&](std::int64_t x, std::int64_t y, std::int64_t x2, std::int64_t y2) {
    if (x2 > x && y2 > y)
      out.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::uint32_t>(x2 - x),
                     static_cast<std::uint32_t>(y2 - y)});
  };
  // A 30 by 40 hole at (10, 20) in a 100 by 80 window leaves two 100 by 20 bands at y 0 and 60,
  // and between them pieces 10 and 60 wide, without overlap.
  add(0, 0, w, top);
  add(0, bottom, w, h);
  add(0, top, left, bottom);
  add(right, top, w, bottom);
  return out;
}

void EditorShapes::forget_report(const std::string& label) { (void)reports_.forget(label); }

void EditorShapes::forget(const std::string& label) {
  (void)reports_.forget(label);
  passing_through_.erase(label);
}

}  // namespace velmora::capture::editor_pointer
