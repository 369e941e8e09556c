/*
 * Works out on integer rectangles where excluded windows show in a frame and what repaints those
 * pixels. plan_exclusion_repair() walks the window stack twice from the top: once to collect the
 * visible excluded pixels, once to hand them to the remaining windows and finally the root
 * background. The set operations beneath it all rest on intersection() and subtract_one(), and
 * treat rectangles as half-open, so neighbours that only touch share no pixel. Coverage is tracked
 * with disjoint regions, which unite() preserves.
 */
#include "recording/exclusion_repair_plan.h"

#include <algorithm>

namespace velmora::native::recording {
namespace {

bool empty(const PixelRect& r) { return r.width <= 0 || r.height <= 0; }

// `r` minus `cut`: at most four pieces, top and bottom bands first.
void subtract_one(const PixelRect& r, const PixelRect& cut, PixelRegion& out) {
  const auto overlap = intersection(r, cut);
  if (!overlap) {
    out.push_back(r);
    return;
  }
  const PixelRect& o = *overlap;
  // The top and bottom bands take the full width, the side pieces only the overlap's rows, so no
  // pixel is listed twice. Cutting {2,3,4,5} from {0,0,10,10} leaves {0,0,10,3}, {0,8,10,2},
  // {0,3,2,5} and {6,3,4,5}.
  if (o.y > r.y) out.push_back({r.x, r.y, r.width, o.y - r.y});
  if (o.y + o.height < r.y + r.height) out.push_back({r.x, o.y + o.height, r.width, r.y + r.height - o.y - o.height});
  if (o.x > r.x) out.push_back({r.x, o.y, o.x - r.x, o.height});
  if (o.x + o.width < r.x + r.width) out.push_back({o.x + o.width, o.y, r.x + r.width - o.x - o.width, o.height});
}

}  // namespace

std::optional<PixelRect> intersection(const PixelRect& a, const PixelRect& b) {
  const std::int64_t left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const std::int64_t right = std::min(a.x + a.width, b.x + b.width);
  const std::int64_t bottom = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that only touch, or that have no width or height, end here, so a returned rectangle
  // has a positive size.
  if (right <= left || bottom <= top) return std::nullopt;
  return PixelRect{left, top, right - left, bottom - top};
}

PixelRegion intersect(std::span<const PixelRect> region, std::span<const PixelRect> with) {
  // `with` may overlap itself: each piece of `region` is taken once.
  PixelRegion out;
  for (const PixelRect& r : region) {
    // What no earlier rectangle of `with` has taken from r; only this remainder meets the next
    // one.
    PixelRegion left{r};
    for (const PixelRect& w : with) {
      PixelRegion rest;
      for (const PixelRect& piece : left) {
        if (auto o = intersection(piece, w)) out.push_back(*o);
        subtract_one(piece, w, rest);
      }
      left = std::move(rest);
      if (left.empty()) break;
    }
  }
  return out;
}

PixelRegion subtract(std::span<const PixelRect> region, std::span<const PixelRect> cut) {
  PixelRegion out;
  // Empty rectangles are dropped first because subtract_one() would pass them through unchanged,
  // and callers test the result with empty().
  for (const PixelRect& r : region)
    if (!empty(r)) out.push_back(r);
  for (const PixelRect& c : cut) {
    if (empty(c)) continue;
    PixelRegion next;
    for (const PixelRect& r : out) subtract_one(r, c, next);
    out = std::move(next);
  }
  return out;
}

PixelRegion unite(PixelRegion region, std::span<const PixelRect> more) {
  PixelRegion added = subtract(more, region);
  // `more` may overlap itself; pieces are added one at a time to stay disjoint.
  for (const PixelRect& r : added) {
    // Tested again against the grown region, which by now holds the earlier pieces of `added`.
    PixelRect one[] = {r};
    PixelRegion fresh = subtract(one, region);
    region.insert(region.end(), fresh.begin(), fresh.end());
  }
  return region;
}

std::vector<TilePiece> tile_pieces(const PixelRect& area, std::int64_t tile_width, std::int64_t tile_height) {
  std::vector<TilePiece> out;
  if (empty(area) || tile_width <= 0 || tile_height <= 0) return out;
  // Modulo that stays in [0, n) left of and above the origin too.
  auto wrap = [](std::int64_t v, std::int64_t n) { return ((v % n) + n) % n; };
  for (std::int64_t y = area.y; y < area.y + area.height;) {
    // With tiles 8 wide, an area from x = -3 with width 10 splits into 3 columns from tile column
    // 5, then 7 columns from tile column 0.
    const std::int64_t ty = wrap(y, tile_height);
    const std::int64_t rows = std::min(tile_height - ty, area.y + area.height - y);
    for (std::int64_t x = area.x; x < area.x + area.width;) {
      const std::int64_t tx = wrap(x, tile_width);
      const std::int64_t columns = std::min(tile_width - tx, area.x + area.width - x);
      out.push_back({{x, y, columns, rows}, tx, ty});
      x += columns;
    }
    y += rows;
  }
  return out;
}

std::optional<PixelRect> bounding_box(std::span<const PixelRect> region) {
  std::optional<PixelRect> box;
  for (const PixelRect& r : region) {
    // A rectangle without pixels must not stretch the box to its position.
    if (empty(r)) continue;
    if (!box) {
      box = r;
      continue;
    }
    const std::int64_t left = std::min(box->x, r.x), top = std::min(box->y, r.y);
    const std::int64_t right = std::max(box->x + box->width, r.x + r.width);
    const std::int64_t bottom = std::max(box->y + box->height, r.y + r.height);
    box = PixelRect{left, top, right - left, bottom - top};
  }
  return box;
}

std::vector<RepairStep> plan_exclusion_repair(std::span<const StackedWindow> bottom_to_top, const PixelRect& frame) {
  const PixelRect bounds[] = {frame};
  // What shows of the excluded windows, from the top down: an opaque window
  // hides everything beneath it.
  PixelRegion repaired;
  PixelRegion covered;
  for (auto it = bottom_to_top.rbegin(); it != bottom_to_top.rend(); ++it) {
    if (it->excluded) {
      // Taken before the window joins `covered`, or it would hide itself.
      PixelRegion shown = subtract(intersect(it->shape, bounds), covered);
      repaired = unite(std::move(repaired), shown);
    }
    // Excluded opaque windows count too: an excluded window beneath one adds nothing, as those
    // pixels are already in `repaired`.
    if (!it->translucent) covered = unite(std::move(covered), it->shape);
  }
  if (repaired.empty()) return {};

  // The other windows paint it again, top down: each takes what no opaque
  // window above it has taken yet. Painted bottom up, the later steps win.
  std::vector<RepairStep> steps;
  PixelRegion remaining = repaired;
  for (auto it = bottom_to_top.rbegin(); it != bottom_to_top.rend() && !remaining.empty(); ++it) {
    if (it->excluded) continue;
    PixelRegion area = intersect(remaining, it->shape);
    if (area.empty()) continue;
    // A translucent window leaves `remaining` whole, so the windows beneath it paint the same
    // pixels first and it is blended over them. This also repaints a translucent window lying
    // above the excluded one.
    if (!it->translucent) remaining = subtract(remaining, it->shape);
    steps.push_back({it->id, it->translucent, std::move(area)});
  }
  // Pixels that no opaque window took need the root background; added last, it becomes the first
  // step after the reversal.
  if (!remaining.empty()) steps.push_back({std::nullopt, false, std::move(remaining)});
  std::reverse(steps.begin(), steps.end());
  return steps;
}

}  // namespace velmora::native::recording
