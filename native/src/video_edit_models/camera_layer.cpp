/*
 * Places the camera layer in time and converts it to and from JSON. Recorded positions form a step
 * function: each rectangle holds from its own time until the next one. mapped_to_output rewrites
 * those times from the source timeline to the output timeline, and at then picks the one rectangle
 * for a moment. Both look positions up by binary search, so the list must be sorted by time.
 */
#include "video_edit_models/camera_layer.h"

#include <algorithm>
#include <limits>

#include "core/try.h"
#include "video_edit_models/edit_numbers.h"
#include "video_edit_models/record_json.h"

namespace velmora::native::video_edit_models {

using core::json::Fields;
using core::json::Json;
using core::json::Result;

namespace {

// The number of positions at or before t: the index of the first later one.
std::size_t positions_until(const std::vector<VideoCameraPositionDTO>& positions, std::int64_t t) {
  auto later = std::upper_bound(positions.begin(), positions.end(), t,
                                [](std::int64_t time, const VideoCameraPositionDTO& p) { return time < p.source_time_ms; });
  return static_cast<std::size_t>(later - positions.begin());
}

// Needs a non-empty list. With positions at 1000 and 3000, t = 3000 counts two and gives the
// second; t = 500 counts none, is raised to one and gives the first, so times before the first
// position use it too.
const NormalizedVideoRectDTO& rect_in_effect(const std::vector<VideoCameraPositionDTO>& positions, std::int64_t t) {
  return positions[std::max<std::size_t>(positions_until(positions, t), 1) - 1].rect;
}

std::int64_t saturated(std::optional<std::int64_t> v, double unrounded) {
  if (v) return *v;
  return unrounded < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// Two numbers overflow only when their signs agree, so the sign of b alone tells which limit was
// passed.
std::int64_t saturated_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

std::int64_t length_at_rate(double source_length, double rate) {
  const double scaled = source_length / rate;
  return saturated(rounded_int64(scaled), scaled);
}

}  // namespace

VideoCameraLayerDTO VideoCameraLayerDTO::mapped_to_output(const std::vector<VideoEditClipDTO>& clips) const {
  if (!recorded_positions || recorded_positions->empty()) return *this;
  const auto& positions = *recorded_positions;
  std::vector<VideoCameraPositionDTO> mapped;
  std::int64_t cursor = 0;
  for (const VideoEditClipDTO& clip : clips) {
    const std::int64_t s = clip.source_start_ms, e = clip.source_end_ms;
    // Each clip opens with its own entry, because the previous clip may have ended with the camera
    // elsewhere. The loop below therefore starts strictly after s.
    mapped.push_back({cursor, rect_in_effect(positions, s)});
    for (std::size_t i = positions_until(positions, s); i < positions.size(); ++i) {
      const VideoCameraPositionDTO& p = positions[i];
      // The clip's end is exclusive, and sorted times allow stopping here.
      if (p.source_time_ms >= e) break;
      // Converted before subtracting, so the difference cannot overflow as an integer.
      const double offset = static_cast<double>(p.source_time_ms) - static_cast<double>(s);
      // For a clip from 2000 to 6000 at rate 2, a position at 3000 lands 500 after the cursor, and
      // the clip moves the cursor on by 2000.
      mapped.push_back({saturated_add(cursor, length_at_rate(offset, clip.rate)), p.rect});
    }
    cursor = saturated_add(cursor, length_at_rate(static_cast<double>(e) - static_cast<double>(s), clip.rate));
  }
  VideoCameraLayerDTO out = *this;
  out.recorded_positions = std::move(mapped);
  return out;
}

VideoCameraLayerDTO VideoCameraLayerDTO::at(std::int64_t time_ms) const {
  if (!recorded_positions || recorded_positions->empty()) return *this;
  VideoCameraLayerDTO out = *this;
  out.rect = rect_in_effect(*recorded_positions, time_ms);
  out.recorded_positions.reset();
  return out;
}

Result<VideoCameraPositionDTO> VideoCameraPositionDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  VideoCameraPositionDTO p;
  p.source_time_ms = VELMORA_TRY(f.required<std::int64_t>("sourceTimeMs"));
  p.rect = VELMORA_TRY(f.required<NormalizedVideoRectDTO>("rect"));
  return p;
}

Json VideoCameraPositionDTO::to_json() const {
  Json j = Json::object();
  put(j, "sourceTimeMs", source_time_ms);
  put(j, "rect", rect);
  return j;
}

Result<VideoCameraLayerDTO> VideoCameraLayerDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  VideoCameraLayerDTO l;
  l.visible = VELMORA_TRY(f.required<bool>("visible"));
  l.rect = VELMORA_TRY(f.required<NormalizedVideoRectDTO>("rect"));
  l.shape = VELMORA_TRY(required_enum<VideoCameraShapeDTO>(f, "shape"));
  l.mirrored = VELMORA_TRY(f.optional<bool>("mirrored"));
  l.border_visible = VELMORA_TRY(f.optional<bool>("borderVisible"));
  l.recorded_positions = VELMORA_TRY(f.optional<std::vector<VideoCameraPositionDTO>>("recordedPositions"));
  return l;
}

Json VideoCameraLayerDTO::to_json() const {
  Json j = Json::object();
  put(j, "visible", visible);
  put(j, "rect", rect);
  put(j, "shape", shape);
  put(j, "mirrored", mirrored);
  put(j, "borderVisible", border_visible);
  put(j, "recordedPositions", recorded_positions);
  return j;
}

}  // namespace velmora::native::video_edit_models
