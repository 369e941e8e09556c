#pragma once
// The capture tools' content-edge snapshots, as far as the capture code needs
// them today: a shared, opaque snapshot a frozen frame may carry, and the edges
// it yields inside a rectangle. The capture tools fill this in; until then no
// snapshot is ever taken, so no edges are reported.

#include <optional>
#include <vector>

#include "core/json.h"
#include "platform/types.h"

namespace velmora::capture::content_edges {

struct ContentEdge {
  enum class Axis { horizontal, vertical };
  Axis axis = Axis::horizontal;
  double position = 0;  // normalised to the rectangle
  double start = 0;
  double end = 0;

  core::json::Json to_json() const;
  bool operator==(const ContentEdge&) const = default;
};

class Snapshot {};

// The snapshot's edges inside `rect_points`, normalised to it; none when there
// are none to offer.
std::optional<std::vector<ContentEdge>> for_raster(const Snapshot& snapshot, const platform::types::Rect& rect_points);

}  // namespace velmora::capture::content_edges
