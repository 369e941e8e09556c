#include "capture/content_edges.h"

namespace velmora::capture::content_edges {

core::json::Json ContentEdge::to_json() const {
  return core::json::Json{{"axis", axis == Axis::horizontal ? "horizontal" : "vertical"},
                          {"position", position},
                          {"start", start},
                          {"end", end}};
}

std::optional<std::vector<ContentEdge>> for_raster(const Snapshot&, const platform::types::Rect&) {
  return std::nullopt;
}

}  // namespace velmora::capture::content_edges
