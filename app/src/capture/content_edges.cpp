/*
 * Reads, writes, checks and converts content edges. stable accepts a snapshot only when two
 * readings agree and the window still holds its place; for_raster then clips each edge to a
 * rectangle with clip_edge and rescales it to fractions from 0 to 1. Throughout, an edge's axis
 * decides which coordinate is the position and which one the start and end run along.
 */
#include "capture/content_edges.h"

#include <algorithm>
#include <cmath>

#include "capture/capture_source.h"
#include "core/try.h"

namespace velmora::capture::content_edges {

namespace {

using core::json::Json;
using core::json::JsonErrorCode;

constexpr std::string_view kKeys[] = {"axis", "position", "start", "end"};

std::string_view word(EdgeAxis axis) { return axis == EdgeAxis::horizontal ? "horizontal" : "vertical"; }

core::json::Result<EdgeAxis> read_axis(const Json& value, std::string_view path) {
  const Json* word_value = &value;
  if (value.is_object()) {
    // The size is tested first, so begin() is not read on an empty object. {"vertical": null}
    // passes; a second key or a value other than null is refused.
    if (value.size() != 1 || !value.begin().value().is_null()) return core::json::fail(JsonErrorCode::invalid_value, path);
    const std::string& name = value.begin().key();
    if (name == "horizontal") return EdgeAxis::horizontal;
    if (name == "vertical") return EdgeAxis::vertical;
    return core::json::fail(JsonErrorCode::invalid_value, path);
  }
  if (!word_value->is_string()) return core::json::fail(JsonErrorCode::wrong_type, path);
  const auto& text = word_value->get_ref<const std::string&>();
  if (text == "horizontal") return EdgeAxis::horizontal;
  if (text == "vertical") return EdgeAxis::vertical;
  return core::json::fail(JsonErrorCode::invalid_value, path);
}

bool usable(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && r.width > 0 &&
         std::isfinite(r.height) && r.height > 0;
}

bool in_unit(double v) { return v >= 0 && v <= 1; }

double unit(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

core::json::Result<ContentEdge> ContentEdge::from_json(const Json& value, std::string_view path) {
  // kKeys gives the names in the order of the array form, so it must stay axis, position, start,
  // end.
  auto fields = VELMORA_TRY(core::json::Fields::object_or_array(value, path, kKeys));
  VELMORA_TRY_VOID(fields.array_size(4, 4));
  VELMORA_TRY_VOID(fields.only(kKeys));
  const Json* axis = fields.find("axis");
  if (axis == nullptr) return core::json::fail(JsonErrorCode::missing_member, fields.member_path("axis"));
  ContentEdge edge;
  edge.axis = VELMORA_TRY(read_axis(*axis, fields.member_path("axis")));
  edge.position = VELMORA_TRY(fields.required<double>("position"));
  edge.start = VELMORA_TRY(fields.required<double>("start"));
  edge.end = VELMORA_TRY(fields.required<double>("end"));
  return edge;
}

Json ContentEdge::to_json() const {
  Json out = Json::object();
  out["axis"] = word(axis);
  out["position"] = position;
  out["start"] = start;
  out["end"] = end;
  return out;
}

std::optional<ContentEdge> clip_edge(const ContentEdge& edge, const Rect& rect) {
  if (!usable(rect)) return std::nullopt;
  const bool vertical = edge.axis == EdgeAxis::vertical;
  // lo and hi bound the direction the edge runs in, across_lo and across_hi the direction of its
  // position. A vertical edge therefore runs between the rectangle's top and bottom and is placed
  // between its left and right.
  const double lo = vertical ? rect.y : rect.x;
  const double hi = vertical ? rect.y + rect.height : rect.x + rect.width;
  const double across_lo = vertical ? rect.x : rect.y;
  const double across_hi = vertical ? rect.x + rect.width : rect.y + rect.height;
  ContentEdge out = edge;
  out.start = std::max(edge.start, lo);
  out.end = std::min(edge.end, hi);
  // The comparisons are negated so that a NaN start, end or position is refused too. An edge lying
  // exactly on the rectangle's border is kept, while one cut down to a single point is not.
  if (!(out.start < out.end) || !(edge.position >= across_lo && edge.position <= across_hi)) return std::nullopt;
  return out;
}

std::shared_ptr<const Snapshot> stable(std::shared_ptr<const Snapshot> first, std::shared_ptr<const Snapshot> second,
                                       std::span<const platform::types::WindowInfo> windows) {
  if (!first || !second) return nullptr;
  const auto& a = first->window;
  const auto& b = second->window;
  // The edge lists must match in order as well as content, and any move, retitling or change of
  // stacking between the two readings discards both.
  if (a.owner_pid != b.owner_pid || a.layer != b.layer || a.is_on_screen != b.is_on_screen || a.id != b.id ||
      a.display_id != b.display_id || a.owner_name != b.owner_name || a.title != b.title ||
      a.frame_points != b.frame_points || a.z_index != b.z_index || first->edges != second->edges)
    return nullptr;
  // The whole frame is checked, so a usable window in front that covers even a corner makes the
  // snapshot invalid.
  capture_source::CaptureSource source{a, a.frame_points};
  if (!source.validate(windows) || first->edges.empty()) return nullptr;
  return first;
}

std::vector<ContentEdge> for_raster(const Snapshot& snapshot, const Rect& r) {
  if (!usable(r)) return {};
  std::vector<ContentEdge> out;
  for (const auto& edge : snapshot.edges) {
    auto clipped = clip_edge(edge, r);
    if (!clipped) continue;
    ContentEdge e = *clipped;
    if (e.axis == EdgeAxis::vertical) {
      // In a rectangle {100, 200, 400, 100}, a vertical edge at x 300 from y 180 to 250 is first
      // clipped to 200 to 250. Its position becomes 200 / 400 = 0.5, its start 0 and its end 50 /
      // 100 = 0.5. Clamping absorbs rounding just outside 0 to 1.
      e.position = unit((e.position - r.x) / r.width);
      e.start = unit((e.start - r.y) / r.height);
      e.end = unit((e.end - r.y) / r.height);
    } else {
      e.position = unit((e.position - r.y) / r.height);
      e.start = unit((e.start - r.x) / r.width);
      e.end = unit((e.end - r.x) / r.width);
    }
    out.push_back(e);
  }
  // Too many edges give an empty list rather than a shortened one. Only edges that survived
  // clipping count towards the limit.
  if (out.size() > kMaxEdges) return {};
  for (const auto& e : out)
    if (!in_unit(e.position) || !in_unit(e.start) || !(e.end > e.start) || e.end > 1) return {};
  return out;
}

}  // namespace velmora::capture::content_edges
