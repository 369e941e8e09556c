#pragma once
// Which parts of a grabbed frame must be painted again, and from what, so that
// windows kept out of a recording do not show: X11 grabs the root with every
// window in it, so the pixels of an excluded window are replaced by what lies
// beneath it, composed from the windows' own off-screen pixmaps.
//
// Pure region arithmetic in root pixels; the X11 stream carries the steps out.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "screenshot/screen.h"

namespace velmora::native::recording {

using screenshot::PixelRect;

// A region as disjoint rectangles.
using PixelRegion = std::vector<PixelRect>;

std::optional<PixelRect> intersection(const PixelRect& a, const PixelRect& b);
PixelRegion intersect(std::span<const PixelRect> region, std::span<const PixelRect> with);
PixelRegion subtract(std::span<const PixelRect> region, std::span<const PixelRect> cut);
// `region` and the pixels of `more` it lacks; stays disjoint.
PixelRegion unite(PixelRegion region, std::span<const PixelRect> more);
std::optional<PixelRect> bounding_box(std::span<const PixelRect> region);

// The parts of `area` on a tile of `tile_width` x `tile_height` repeated from
// the root's origin, as X tiles a window's background, each with the tile
// pixel its top-left corner shows.
struct TilePiece {
  PixelRect area;
  std::int64_t tile_x = 0;
  std::int64_t tile_y = 0;
  bool operator==(const TilePiece&) const = default;
};
std::vector<TilePiece> tile_pieces(const PixelRect& area, std::int64_t tile_width, std::int64_t tile_height);

struct StackedWindow {
  std::uint32_t id = 0;
  // The window's bounding shape in root pixels (its whole rectangle when it
  // has no shape); the rectangles may overlap.
  PixelRegion shape;
  bool excluded = false;
  // An ARGB window lets what is beneath it show through, so it neither hides
  // an excluded window nor stops the windows under it from being painted.
  bool translucent = false;
};

struct RepairStep {
  std::optional<std::uint32_t> window;  // none: the root background
  bool blend = false;                   // painted over the earlier steps, by its alpha
  PixelRegion area;                     // disjoint, inside the frame
};

// `bottom_to_top` holds the mapped windows in stacking order. The steps are to
// be painted in order; together they cover exactly the pixels of `frame`
// where an excluded window shows, and nothing else.
std::vector<RepairStep> plan_exclusion_repair(std::span<const StackedWindow> bottom_to_top, const PixelRect& frame);

}  // namespace velmora::native::recording
