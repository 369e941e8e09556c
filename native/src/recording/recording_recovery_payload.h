#pragma once
// The reply of `recover-recording`: the same clock, track and deliverable
// records that a recording which stopped normally reports.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace velmora::native::recording {

struct CaptureSessionClock {
  std::optional<std::uint64_t> epoch_host_time_ns;
  std::optional<std::int64_t> capture_duration_ms;
  std::int64_t program_duration_ms = 0;
  bool operator==(const CaptureSessionClock&) const = default;
  core::json::Json to_json() const;
};

struct CaptureTrackPayload {
  std::string id;
  std::string kind;        // screenVideo, cameraVideo, systemAudio, microphoneAudio, interactionEvents
  std::string media_type;  // video, audio, data
  std::string path;
  std::int64_t duration_ms = 0;
  std::int64_t size_bytes = 0;
  std::optional<std::int64_t> width_pixels;
  std::optional<std::int64_t> height_pixels;
  std::optional<std::string> codec;  // h264, hevc
  std::optional<std::int64_t> sample_rate_hz;
  std::optional<std::int64_t> channel_count;
  bool operator==(const CaptureTrackPayload&) const = default;
  core::json::Json to_json() const;
};

struct CaptureDeliverablePayload {
  std::string id;
  std::string kind;  // shareVideo
  std::string path;
  std::int64_t duration_ms = 0;
  std::int64_t size_bytes = 0;
  std::int64_t width_pixels = 0;
  std::int64_t height_pixels = 0;
  std::string codec;
  bool operator==(const CaptureDeliverablePayload&) const = default;
  core::json::Json to_json() const;
};

struct RecordingRecoveryPayload {
  CaptureSessionClock clock;
  std::vector<CaptureTrackPayload> tracks;
  std::vector<CaptureDeliverablePayload> deliverables;
  bool operator==(const RecordingRecoveryPayload&) const = default;
  core::json::Json to_json() const;
};

}  // namespace velmora::native::recording
