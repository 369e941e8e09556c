// Validity rules of the records that do not depend on the session folder: the
// colour form, rectangles, the camera layer and the output versions.

#include <cmath>
#include <limits>
#include <set>

#include "core/unicode_text.h"
#include "editor/types/project.h"
#include "recording/types/settings.h"

namespace velmora::editor::types {

namespace {

// The double just above 1: edges may end there, so x + width that lands one
// rounding step past 1 still counts as inside.
constexpr double kEdgeBound = 1.0 + std::numeric_limits<double>::epsilon();

// Both ends are included; NaN and infinities fail.
bool in_range(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// Width of the cropped picture: rounded down, clamped to u32, then down to even
// and at least 2.
std::uint64_t cropped_size(std::uint32_t pixels, double fraction) {
  // For example, 99 pixels at 0.5 give 49.5, then 49, then 48, while 3 pixels at 0.5 give 1, then
  // 0, and end at 2. The upper clamp comes before the cast because converting a double outside the
  // integer's range is undefined; the clamped 4294967295 then becomes 4294967294.
  double product = static_cast<double>(pixels) * fraction;
  std::uint64_t whole = 0;
  if (std::isnan(product) || product <= 0) whole = 0;
  else if (product >= 4294967295.0) whole = 4294967295u;
  else whole = static_cast<std::uint64_t>(std::floor(product));
  whole -= whole % 2;
  return whole < 2 ? 2 : whole;
}

bool version_is_valid(const VideoOutputVersion& v, const VideoEditProject& project, std::uint64_t cropped_width,
                      std::uint64_t cropped_height) {
  // A camera layer needs a source that has a camera; a version without the layer is fine either
  // way.
  if (v.camera && (!project.source.camera || !v.camera->validate(project.source.duration_ms))) return false;
  if (v.caption_style &&
      (!rect_is_valid(v.caption_style->rect) || !in_range(v.caption_style->font_scale, 0.02, 0.2)))
    return false;
  const VideoCanvasConfig& c = v.canvas;
  if (c.content_frame && !rect_is_valid(*c.content_frame)) return false;
  if (v.name.empty() || v.name.size() > 60 || core::unicode_text::is_blank(v.name)) return false;
  // Even sizes from 2 to 7680: 1080 passes, 1081 does not.
  auto even_size = [](std::uint32_t px) { return px >= 2 && px <= 7680 && px % 2 == 0; };
  if (!even_size(c.width_pixels) || !even_size(c.height_pixels)) return false;
  if (!in_range(c.manual_scale, 0.25, 4) || !in_range(c.offset_x, -1, 1) || !in_range(c.offset_y, -1, 1) ||
      !in_range(c.padding, 0, 0.4) || !in_range(c.corner_radius, 0, 0.2))
    return false;
  if (!color_is_valid(c.background.color) || !color_is_valid(c.background.secondary_color)) return false;
  if (!in_range(c.background.angle_degrees, 0, 360)) return false;
  // The original preset must repeat the cropped source size as cropped_size rounds it. A 1920x1080
  // source cropped to half in both directions needs a 960x540 canvas.
  if (c.preset == VideoCanvasPreset::original &&
      (c.width_pixels != cropped_width || c.height_pixels != cropped_height))
    return false;
  return true;
}

}  // namespace

bool color_is_valid(std::string_view text) {
  // A '#' with six or eight hex digits in either case. The length test comes first, so text[0]
  // exists.
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
  for (char c : text.substr(1)) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

bool rect_is_valid(double x, double y, double width, double height) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height)) return false;
  // Coordinates are fractions of the picture: x 0.5 with width 0.5 passes, x 0.6 with width 0.5
  // runs past the edge and fails.
  return x >= 0 && y >= 0 && width >= 0.02 && height >= 0.02 && x + width <= kEdgeBound && y + height <= kEdgeBound;
}

bool VideoCameraLayer::validate(std::uint64_t source_duration_ms) const {
  if (!rect_is_valid(rect)) return false;
  if (!recorded_positions) return true;
  const auto& positions = *recorded_positions;
  // Absent positions are accepted above, but a list that is present must have 1 to 8192 entries
  // and start at time 0.
  if (positions.empty() || positions.size() > 8192 || positions.front().source_time_ms != 0) return false;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (positions[i].source_time_ms > source_duration_ms || !rect_is_valid(positions[i].rect)) return false;
    // Times must strictly increase: 0, 40, 80 passes and 0, 40, 40 fails. The last may equal the
    // source duration.
    if (i > 0 && positions[i].source_time_ms <= positions[i - 1].source_time_ms) return false;
  }
  return true;
}

bool output_versions_are_valid(const VideoEditProject& project) {
  // The list and the active id come together: neither is valid, one without the other is not.
  if (!project.output_versions && !project.active_output_id) return true;
  if (!project.output_versions || !project.active_output_id) return false;
  const auto& versions = *project.output_versions;
  if (versions.empty() || versions.size() > 8) return false;
  // Computed once, since the versions share one source and one crop.
  const std::uint64_t width = cropped_size(project.source.width_pixels, project.crop.width);
  const std::uint64_t height = cropped_size(project.source.height_pixels, project.crop.height);
  // Holds views into the project's own ids, which outlive this set.
  std::set<std::string_view> ids;
  for (const auto& v : versions) {
    if (!version_is_valid(v, project, width, height)) return false;
    // insert reports false for an id already seen, so a duplicate fails here.
    if (v.id.empty() || v.id.size() > 128 || !ids.insert(v.id).second) return false;
  }
  // The active id must name one of the listed versions.
  return ids.contains(*project.active_output_id);
}

}  // namespace velmora::editor::types
