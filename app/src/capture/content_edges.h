#pragma once
// Content edges: the borders of layout elements in another application's web
// content, which the annotation editor snaps to. A snapshot holds them in global
// points; for_raster turns them into fractions of one captured image.

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "platform/types.h"

namespace velmora::capture::content_edges {

using platform::types::Rect;

inline constexpr std::size_t kMaxEdges = 512;

enum class EdgeAxis {
  horizontal,  // position is a y; start and end are x
  vertical,    // position is an x; start and end are y
};

struct ContentEdge {
  EdgeAxis axis = EdgeAxis::horizontal;
  double position = 0;
  double start = 0;
  double end = 0;

  // All four keys, no other; or the array [axis, position, start, end]. The axis
  // is its word, or an object whose one key is the word with a null value.
  static core::json::Result<ContentEdge> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const ContentEdge&) const = default;
};

// The window whose tree was read, as listed then, and its distinct edges in
// discovery order (1 to 512). Shared read-only once kept.
struct Snapshot {
  platform::types::WindowInfo window;
  std::vector<ContentEdge> edges;
  bool operator==(const Snapshot&) const = default;
};

// The edge limited to the rectangle; none when nothing of it is left or its
// position lies outside.
std::optional<ContentEdge> clip_edge(const ContentEdge& edge, const Rect& rect);

// The first snapshot, shared, when the second agrees with it exactly and its
// window is still valid against `windows`; else none.
std::shared_ptr<const Snapshot> stable(std::shared_ptr<const Snapshot> first, std::shared_ptr<const Snapshot> second,
                                       std::span<const platform::types::WindowInfo> windows);

// The snapshot's edges inside `rect_points`, as fractions of it; the empty list
// when the rectangle is not usable or the result would break the limits.
std::vector<ContentEdge> for_raster(const Snapshot& snapshot, const Rect& rect_points);

}  // namespace velmora::capture::content_edges
