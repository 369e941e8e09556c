// The repair of the windows kept out of a display recording: each is painted
// over with what lies beneath it (the Composite pixmaps of the windows below,
// the root's background) along the steps recording/exclusion_repair_plan
// chooses, and never shows its own pixels.

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>

#include "linux/screen_frame_copy.h"
#include "linux/screen_stream_grabber_state.h"
#include "linux/viewable_windows.h"
#include "linux/xcb_reply.h"

namespace velmora::native::linux_platform {

using recording::PixelRect;
using recording::ScreenFrame;

std::vector<ScreenStreamGrabber::State::PlacedWindow> ScreenStreamGrabber::State::stack() const {
  std::vector<PlacedWindow> placed;
  for (const ViewableWindow& window : viewable_children(c, root)) {
    if (background_source && background_source->is_probe(window.id)) continue;
    // Bounds include the border, while the origin is the corner inside it, which shape rectangles
    // are measured from.
    placed.push_back({window.id, window.bounds, window.bounds.x + window.border, window.bounds.y + window.border,
                      window.translucent});
  }
  return placed;
}

// Returns one region per window, at the same index and in root pixels.
std::vector<recording::PixelRegion> ScreenStreamGrabber::State::shapes(const std::vector<PlacedWindow>& windows) const {
  std::vector<recording::PixelRegion> out(windows.size());
  if (!has_shape) {
    for (std::size_t i = 0; i < windows.size(); ++i) out[i] = {windows[i].bounds};
    return out;
  }
  std::vector<xcb_shape_get_rectangles_cookie_t> cookies;
  // All requests go out before the first reply is awaited, which costs about one round trip
  // instead of one per window.
  for (const PlacedWindow& w : windows) cookies.push_back(xcb_shape_get_rectangles(c, w.id, XCB_SHAPE_SK_BOUNDING));
  for (std::size_t i = 0; i < windows.size(); ++i) {
    XcbReply<xcb_shape_get_rectangles_reply_t> reply(xcb_shape_get_rectangles_reply(c, cookies[i], nullptr));
    // A window may have gone since the stack was read; its last known rectangle stands in.
    if (!reply) {
      out[i] = {windows[i].bounds};
      continue;
    }
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply.get());
    // An unshaped window with a border of 2 and its outer corner at x 100 has origin 102 and a
    // rectangle starting at -2, which gives 100 again.
    for (int k = 0; k < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++k)
      out[i].push_back({windows[i].origin_x + rects[k].x, windows[i].origin_y + rects[k].y, rects[k].width,
                        rects[k].height});
  }
  return out;
}

// Returns false when the window's pixels could not be had, which makes repair() fall back for the
// whole picture. An empty area counts as done.
bool ScreenStreamGrabber::State::paint(const recording::RepairStep& step,
                                       const std::map<xcb_window_t, PixelRect>& bounds, ScreenFrame& out) {
  const auto box = recording::bounding_box(step.area);
  if (!box) return true;
  if (!step.window) {
    if (background_source) background_source->paint(step.area, out, *scratch);
    else for (const PixelRect& r : step.area) fill_black_in_frame(r, out, source.x, source.y);
    return true;
  }
  const xcb_window_t window = *step.window;
  // at() throws for an unknown window, so the plan must name windows from the list that repair()
  // also used to fill `bounds`.
  const PixelRect& at = bounds.at(window);
  auto it = pixmaps.find(window);
  // A named pixmap is reused while the window's bounds are unchanged; after a move or a resize it
  // is named again.
  if (it == pixmaps.end() || it->second.bounds != at) {
    forget_pixmap(window);
    auto named = name_pixmap(window, at);
    if (!named) return false;
    it = pixmaps.emplace(window, *named).first;
  }
  // The pixmap includes the border, so the outer corner is subtracted: a box at 150,80 over a
  // window at 100,50 is read from 50,30.
  const PixelRect in_pixmap{box->x - at.x, box->y - at.y, box->width, box->height};
  if (!scratch->read(it->second.id, in_pixmap)) {
    forget_pixmap(window);
    return false;
  }
  // The bounding box was read once, with rows of four bytes per pixel. Just the step's own
  // rectangles are copied out of it, and the gaps between them stay untouched in the frame.
  for (const PixelRect& r : step.area)
    copy_into_frame(scratch->data(), box->x, box->y, box->width * 4, r, out, source.x, source.y, step.blend);
  return true;
}

void ScreenStreamGrabber::State::repair(ScreenFrame& out, const ScreenFrame* previous) {
  if (excluded.empty()) {
    // The shared area is cleared, or its reader would keep the shapes of windows no longer kept
    // out.
    if (covered) covered->set({});
    return;
  }
  const std::vector<PlacedWindow> all = stack();
  // The tree is read after the picture: a window mapped since the members
  // were found (a tooltip of the bar, say) is in the picture already, and
  // is judged now rather than at the next frame.
  if (std::ranges::any_of(all, [&](const PlacedWindow& w) { return !known_children.contains(w.id); }))
    refresh_membership();
  std::vector<PixelRect> excluded_areas;
  for (const PlacedWindow& w : all)
    if (excluded.contains(w.id))
      if (auto o = recording::intersection(w.bounds, source)) excluded_areas.push_back(*o);
  // Windows that do not touch this box can neither cover a kept-out window nor lie beneath one, so
  // they are dropped before their shapes are requested.
  const auto reach = recording::bounding_box(excluded_areas);
  if (!reach) {
    if (covered) covered->set({});
    return;
  }
  std::vector<PlacedWindow> near;
  std::map<xcb_window_t, PixelRect> bounds;
  for (const PlacedWindow& w : all) {
    if (!recording::intersection(w.bounds, *reach)) continue;
    near.push_back(w);
    bounds[w.id] = w.bounds;
  }
  const auto regions = shapes(near);
  std::vector<recording::StackedWindow> stacked;
  for (std::size_t i = 0; i < near.size(); ++i)
    stacked.push_back({near[i].id, regions[i], excluded.contains(near[i].id), near[i].translucent});
  if (covered) {
    recording::PixelRegion ours;
    // Whole shapes in root pixels are published, not cut to the source.
    for (const auto& w : stacked)
      if (w.excluded) ours = recording::unite(std::move(ours), w.shape);
    covered->set(std::move(ours));
  }
  const auto steps = recording::plan_exclusion_repair(stacked, source);
  bool complete = true;
  // paint() stands on the left so that it runs for the remaining steps even after one has failed;
  // the other way round, && would skip them.
  for (const auto& step : steps) complete = paint(step, bounds, out) && complete;
  if (complete) return;
  // Never the excluded window's own pixels: the last frame's repair, or black.
  const bool same = previous && previous->width == out.width && previous->height == out.height &&
                    previous->stride == out.stride;
  // One failed step replaces the areas of all steps, those already painted included.
  for (const auto& step : steps)
    for (const PixelRect& r : step.area) {
      // Equal size and stride let the last frame be read at the same positions. On the first frame
      // there is no previous one, and the areas turn black.
      if (same)
        copy_into_frame(previous->bgrx.data(), source.x, source.y, previous->stride, r, out, source.x, source.y, false);
      else
        fill_black_in_frame(r, out, source.x, source.y);
    }
}

}  // namespace velmora::native::linux_platform
