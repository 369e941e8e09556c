#pragma once
// The arithmetic and text rules of markers and retakes, apart from the
// provider's locking so they can be checked with tables.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "recording/provider_error.h"
#include "recording/types/markers.h"

namespace velmora::recording::linux {

inline constexpr std::size_t kMaxMarkers = 2'048;
inline constexpr std::size_t kMaxLabelBytes = 80;
inline constexpr std::size_t kMaxRejectedRanges = 512;
inline constexpr std::uint64_t kMinRetakeMs = 100;

// The label a marker keeps: trimmed, none when blank. Only a chapter carries
// one, of at most 80 bytes; anything else is InvalidRequest.
std::expected<std::optional<std::string>, RecordingProviderError> marker_label(types::RecordingMarkerKind kind,
                                                                               std::optional<std::string> label);

// The active time of a marker: the duration reached so far plus the time
// recorded since the last resume, in whole milliseconds, saturating.
std::uint64_t marker_timestamp_ms(std::uint64_t active_duration_ms, std::chrono::nanoseconds since_resume);

// Appends and sorts stably by time, so markers of equal time keep their order
// of creation.
void insert_marker(std::vector<types::RecordingMarker>& markers, types::RecordingMarker marker);

struct RetakeBounds {
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  bool operator==(const RetakeBounds&) const = default;
};

// From the latest accepted marker before the active duration (0 without one)
// to the active duration.
RetakeBounds retake_bounds(const std::vector<types::RecordingMarker>& markers, std::uint64_t active_duration_ms);

}  // namespace velmora::recording::linux
