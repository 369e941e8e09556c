/*
 * Holds the rules for a marker's label, its place on the active timeline and the span a retake
 * covers. The functions keep no state between calls: they work on the values passed in, and only
 * insert_marker changes the caller's data.
 */
#include "recording/linux/marker_rules.h"

#include <algorithm>
#include <limits>

#include "core/unicode_text.h"

namespace velmora::recording::linux {

using types::RecordingMarkerKind;

std::expected<std::optional<std::string>, RecordingProviderError> marker_label(RecordingMarkerKind kind,
                                                                               std::optional<std::string> label) {
  if (!label) return std::nullopt;
  const std::string_view trimmed = core::unicode_text::trim_white_space(*label);
  if (trimmed.empty()) return std::nullopt;
  // The limit counts bytes, not characters: 41 letters of two bytes each are 82 bytes and fail. A
  // blank label has already been accepted as none above, whatever the kind.
  if (kind != RecordingMarkerKind::chapter || trimmed.size() > kMaxLabelBytes)
    return std::unexpected(RecordingProviderError::invalid_request);
  return std::string(trimmed);
}

std::uint64_t marker_timestamp_ms(std::uint64_t active_duration_ms, std::chrono::nanoseconds since_resume) {
  // The cast drops the fraction: with 1,500 ms active, 2,700,000 ns counts as 2 ms and gives
  // 1,502.
  const auto count = std::chrono::duration_cast<std::chrono::milliseconds>(since_resume).count();
  if (count <= 0) return active_duration_ms;
  const auto elapsed = static_cast<std::uint64_t>(count);
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - active_duration_ms;
  return elapsed > room ? std::numeric_limits<std::uint64_t>::max() : active_duration_ms + elapsed;
}

void insert_marker(std::vector<types::RecordingMarker>& markers, types::RecordingMarker marker) {
  markers.push_back(std::move(marker));
  std::stable_sort(markers.begin(), markers.end(),
                   [](const auto& a, const auto& b) { return a.timestamp_ms < b.timestamp_ms; });
}

RetakeBounds retake_bounds(const std::vector<types::RecordingMarker>& markers, std::uint64_t active_duration_ms) {
  std::uint64_t start = 0;
  for (const auto& m : markers) {
    // With accepted markers at 4,000 and 9,000 and an active duration of 9,000, the start is
    // 4,000; a marker at the very end would otherwise leave an empty range.
    if (m.kind == RecordingMarkerKind::accepted && m.timestamp_ms < active_duration_ms)
      start = std::max(start, m.timestamp_ms);
  }
  return {start, active_duration_ms};
}

}  // namespace velmora::recording::linux
