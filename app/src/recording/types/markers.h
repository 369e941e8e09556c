#pragma once
// Timeline markers and retake ranges of a recording. The readers check form
// only; the recording provider enforces the limits when it makes a value.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/json_stream.h"
#include "core/json_words.h"

namespace velmora::recording::types {

enum class RecordingMarkerKind { normal, chapter, mistake, accepted };

inline constexpr core::json::Words<RecordingMarkerKind, 4> kMarkerKindWords{{
    {"normal", RecordingMarkerKind::normal},
    {"chapter", RecordingMarkerKind::chapter},
    {"mistake", RecordingMarkerKind::mistake},
    {"accepted", RecordingMarkerKind::accepted},
}};

struct RecordingMarker {
  std::string id;
  std::uint64_t timestamp_ms = 0;  // on the active timeline (paused time left out)
  RecordingMarkerKind kind = RecordingMarkerKind::normal;
  std::optional<std::string> label;  // chapters only
  bool operator==(const RecordingMarker&) const = default;
};

struct RecordingRejectedRange {
  std::string id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  bool operator==(const RecordingRejectedRange&) const = default;
};

core::json::Result<RecordingMarkerKind> read_marker_kind(const core::json::Json& value, std::string_view path);
core::json::Result<RecordingMarker> read_marker(const core::json::Json& value, std::string_view path);
core::json::Result<RecordingRejectedRange> read_rejected_range(const core::json::Json& value, std::string_view path);
core::json::Result<std::vector<RecordingMarker>> read_markers(const core::json::Json& value, std::string_view path);
core::json::Result<std::vector<RecordingRejectedRange>> read_rejected_ranges(const core::json::Json& value,
                                                                             std::string_view path);

core::json::Json to_json(const RecordingMarker& marker);
core::json::Json to_json(const RecordingRejectedRange& range);
core::json::Json to_json(const std::vector<RecordingMarker>& markers);
core::json::Json to_json(const std::vector<RecordingRejectedRange>& ranges);

// The same arrays, streamed into a document being written.
void stream_markers(core::json::JsonStream& out, const std::vector<RecordingMarker>& markers);
void stream_rejected_ranges(core::json::JsonStream& out, const std::vector<RecordingRejectedRange>& ranges);

// Write the snapshot members `markers` and `rejectedRanges` into an object.
void write_markers_field(core::json::Json& object, const std::vector<RecordingMarker>& markers);
void write_rejected_ranges_field(core::json::Json& object, const std::vector<RecordingRejectedRange>& ranges);

}  // namespace velmora::recording::types
