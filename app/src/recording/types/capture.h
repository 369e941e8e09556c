#pragma once
// The finished capture of a recording: its clock, the share video and the tracks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/json_words.h"
#include "recording/types/settings.h"
#include "recording/types/tracks.h"

namespace velmora::recording::types {

struct CaptureSessionClock {
  std::optional<std::uint64_t> epoch_host_time_ns;  // CLOCK_MONOTONIC reading of the recorder
  std::optional<std::uint64_t> capture_duration_ms;
  std::uint64_t program_duration_ms = 0;
  // An absent member equals only an absent one (absent differs from 0).
  bool operator==(const CaptureSessionClock&) const = default;
};

enum class CaptureDeliverableKind { share_video };
inline constexpr core::json::Words<CaptureDeliverableKind, 1> kDeliverableKindWords{{
    {"shareVideo", CaptureDeliverableKind::share_video},
}};

struct CaptureDeliverablePayload {
  std::string id;
  CaptureDeliverableKind kind = CaptureDeliverableKind::share_video;
  std::string path;
  std::uint64_t duration_ms = 0;
  std::uint64_t size_bytes = 0;
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  RecordingCodec codec = RecordingCodec::h264;
  bool operator==(const CaptureDeliverablePayload&) const = default;
};

struct RecordedVideoPayload {
  std::string session_id;
  CaptureSessionClock clock;
  std::vector<CaptureTrackPayload> tracks;
  std::vector<CaptureDeliverablePayload> deliverables;
  bool operator==(const RecordedVideoPayload&) const = default;
};

core::json::Result<CaptureSessionClock> read_clock(const core::json::Json& value, std::string_view path);
// null gives no clock.
core::json::Result<std::optional<CaptureSessionClock>> read_optional_clock(const core::json::Json& value,
                                                                           std::string_view path);
// {"shareVideo":{}} is taken only from a recorder event line.
core::json::Result<CaptureDeliverablePayload> read_deliverable(const core::json::Json& value, std::string_view path,
                                                               RecordSource source = RecordSource::document);
core::json::Result<std::vector<CaptureDeliverablePayload>> read_deliverables(
    const core::json::Json& value, std::string_view path, RecordSource source = RecordSource::document);
core::json::Result<RecordedVideoPayload> read_recorded_video(const core::json::Json& value, std::string_view path,
                                                             RecordSource source = RecordSource::document);

// Absent clock members are written as null.
core::json::Json to_json(const CaptureSessionClock& clock);
core::json::Json to_json(const CaptureDeliverablePayload& deliverable);
core::json::Json to_json(const std::vector<CaptureDeliverablePayload>& deliverables);
core::json::Json to_json(const RecordedVideoPayload& video);
// Writes the deliverable's eight members into an entry already being written.
void append_deliverable_members(core::json::Json& entry, const CaptureDeliverablePayload& deliverable);

// Paths compared component by component: repeated separators and "." steps
// after the first do not count; ".." is never resolved.
bool same_path(std::string_view a, std::string_view b);

// Lists compared entry by entry, paths compared component by component.
bool same_deliverables(const std::vector<CaptureDeliverablePayload>& a, const std::vector<CaptureDeliverablePayload>& b);

}  // namespace velmora::recording::types
