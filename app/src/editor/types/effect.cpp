/*
 * Decides whether the members proper to an effect's kind hold allowed values, and extracts the id
 * and time range that the kinds share. Both go through std::visit on the payload, so the stored
 * alternative picks the rule. The id and the time range are returned unchecked, so a caller has to
 * judge them itself.
 */
#include "editor/types/effect.h"

#include <cmath>

#include "core/unicode_text.h"
#include "recording/types/settings.h"

namespace velmora::editor::types {

namespace {

bool in_range(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

bool point_is_valid(const NormalizedPoint& p) { return in_range(p.x, 0, 1) && in_range(p.y, 0, 1); }

// A visitor with one overload per payload alternative. A new kind without an overload here does
// not compile.
struct PayloadRules {
  std::uint64_t source_duration_ms;

  bool operator()(const VideoEditEffect::Zoom& e) const { return point_is_valid(e.center) && in_range(e.scale, 1.25, 4); }
  bool operator()(const VideoEditEffect::Redaction& e) const {
    return rect_is_valid(e.rect) && in_range(e.strength, 1, 100) && color_is_valid(e.color) && e.tracking.is_null();
  }
  bool operator()(const VideoEditEffect::Text& e) const {
    // Text that yields no count is refused before the limit of 200 is tested; blank text is
    // refused too.
    auto count = core::unicode_text::scalar_count(e.text);
    if (!count || *count > 200 || core::unicode_text::is_blank(e.text)) return false;
    return rect_is_valid(e.rect) && color_is_valid(e.color) && color_is_valid(e.background_color) &&
           in_range(e.font_scale, 0.02, 0.2);
  }
  bool operator()(const VideoEditEffect::Arrow& e) const {
    if (!point_is_valid(e.start) || !point_is_valid(e.end)) return false;
    const double dx = e.end.x - e.start.x;
    const double dy = e.end.y - e.start.y;
    // Refuses arrows too short to have a direction. Offsets 0.03 and 0.04 give a length of 0.05
    // and pass; equal start and end give 0 and fail.
    return std::sqrt(dx * dx + dy * dy) >= 0.01 && color_is_valid(e.color) && in_range(e.stroke_width, 0.002, 0.05);
  }
  // Shared by rectangle and ellipse, whose members have the same names.
  template <class Shape>
  bool shape(const Shape& e) const {
    return rect_is_valid(e.rect) && color_is_valid(e.color) && color_is_valid(e.fill_color) &&
           in_range(e.stroke_width, 0.002, 0.05);
  }
  bool operator()(const VideoEditEffect::Rectangle& e) const { return shape(e); }
  bool operator()(const VideoEditEffect::Ellipse& e) const { return shape(e); }
  bool operator()(const VideoEditEffect::Highlight& e) const {
    return rect_is_valid(e.rect) && color_is_valid(e.color) && in_range(e.opacity, 0.05, 1);
  }
  bool operator()(const VideoEditEffect::Number& e) const {
    return point_is_valid(e.center) && e.value >= 1 && e.value <= 999 && color_is_valid(e.color);
  }
  // Strictly before the end: with a duration of 5000 the last valid time is 4999, and a duration
  // of 0 allows none.
  bool operator()(const VideoEditEffect::Freeze& e) const { return e.source_time_ms < source_duration_ms; }
  bool operator()(const VideoEditEffect::Interaction& e) const {
    const auto& path = e.source_path.value;
    // Tests the path's form alone; whether the file exists is not looked at.
    return path.is_absolute() && path.filename() == "interaction-events.jsonl" && in_range(e.cursor_size, 0.5, 3) &&
           color_is_valid(e.cursor_color) && color_is_valid(e.click_color) && e.dwell_threshold_ms >= 400 &&
           e.dwell_threshold_ms <= 3000;
  }
};

}  // namespace

// The id is a view into this effect, so the result must not outlive the effect or a change to its
// id.
EffectIdentity VideoEditEffect::identity_and_range() const {
  return std::visit([](const auto& e) { return EffectIdentity{e.id, e.start_ms, e.end_ms}; }, payload);
}

bool VideoEditEffect::payload_is_valid(std::uint64_t source_duration_ms) const {
  return std::visit(PayloadRules{source_duration_ms}, payload);
}

}  // namespace velmora::editor::types
