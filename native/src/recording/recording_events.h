/*
 * Declares the events a recorder can report and the payloads they carry. Each event is a plain
 * value with its session id, and RecordingEvent holds exactly one of them, so a producer fills a
 * struct and hands it to encoded_line or to a RecordingEventWriter. The payload structs also read
 * themselves back with from_json, and their defaulted equality lets a round trip be compared field
 * by field.
 */
#pragma once
// The recorder's event lines: one compact JSON object per line on standard
// output, keys sorted at every depth, "/" written plainly, no nulls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"
#include "protocol/native_envelope.h"
#include "recording/recording_health.h"
#include "recording/recording_request.h"

namespace velmora::native::recording {

// Goes into the envelope of the events only. RecordingControlCommand keeps its own literal 2, so
// changing this number does not change which control lines are accepted.
inline constexpr int kRecordingSchemaVersion = 2;

// An enumerator added here or below also needs a row in its word table in recording_events.cpp, or
// it has no text to be written as.
enum class RecordingPhase { idle, starting, recording, pausing, paused, resuming, stopping, completed, cancelling, failed };
enum class CaptureTrackKind { screenVideo, cameraVideo, systemAudio, microphoneAudio, interactionEvents, sensorData };
enum class CaptureTrackMediaType { video, audio, data };
enum class CaptureDeliverableKind { shareVideo };

std::string_view word(RecordingPhase value);
std::string_view word(CaptureTrackKind value);
std::string_view word(CaptureTrackMediaType value);
std::string_view word(CaptureDeliverableKind value);

// Only the program duration is sure to be there. An unset epoch or capture duration is left out of
// the JSON, which keeps "not known" apart from a real zero.
struct CaptureSessionClock {
  std::optional<std::uint64_t> epoch_host_time_ns;
  std::optional<std::int64_t> capture_duration_ms;
  std::int64_t program_duration_ms = 0;

  Json to_json() const;
  static core::json::Result<CaptureSessionClock> from_json(const Json& value, std::string_view path);
  bool operator==(const CaptureSessionClock&) const = default;
};

// One shape serves video, audio and data tracks, so the members that suit only some of them are
// optional and vanish from the JSON when unset. An audio track can carry a sample rate and channel
// count with no pixel size.
struct CaptureTrackPayload {
  std::string id;
  CaptureTrackKind kind = CaptureTrackKind::screenVideo;
  CaptureTrackMediaType media_type = CaptureTrackMediaType::video;
  std::string path;
  std::int64_t duration_ms = 0;
  std::int64_t size_bytes = 0;
  std::optional<std::int64_t> width_pixels;
  std::optional<std::int64_t> height_pixels;
  std::optional<RecordingCodec> codec;
  std::optional<std::int64_t> sample_rate_hz;
  std::optional<std::int64_t> channel_count;

  Json to_json() const;
  static core::json::Result<CaptureTrackPayload> from_json(const Json& value, std::string_view path);
  bool operator==(const CaptureTrackPayload&) const = default;
};

// Its pixel size and codec are plain values, so they are always written; a producer must set them,
// or the line reports 0 by 0 and h264.
struct CaptureDeliverablePayload {
  std::string id;
  CaptureDeliverableKind kind = CaptureDeliverableKind::shareVideo;
  std::string path;
  std::int64_t duration_ms = 0;
  std::int64_t size_bytes = 0;
  std::int64_t width_pixels = 0;
  std::int64_t height_pixels = 0;
  RecordingCodec codec = RecordingCodec::h264;

  Json to_json() const;
  static core::json::Result<CaptureDeliverablePayload> from_json(const Json& value, std::string_view path);
  bool operator==(const CaptureDeliverablePayload&) const = default;
};

namespace event {

struct HealthChanged {
  std::string session_id;
  RecordingHealth health;
  bool operator==(const HealthChanged&) const = default;
};
struct StateChanged {
  std::string session_id;
  // A default-built event says "recording" at 0 ms, so set the phase explicitly for any other
  // state.
  RecordingPhase phase = RecordingPhase::recording;
  std::int64_t active_duration_ms = 0;
  bool operator==(const StateChanged&) const = default;
};
struct Completed {
  std::string session_id;
  CaptureSessionClock clock;
  // Order is kept: the JSON arrays list the items as they stand in these vectors.
  std::vector<CaptureTrackPayload> tracks;
  std::vector<CaptureDeliverablePayload> deliverables;
  bool operator==(const Completed&) const = default;
};
struct SegmentFinalized {
  std::string session_id;
  std::int64_t index = 0;
  std::string path;
  std::int64_t duration_ms = 0;
  std::int64_t size_bytes = 0;
  std::int64_t active_duration_ms = 0;
  bool operator==(const SegmentFinalized&) const = default;
};
struct Failed {
  std::string session_id;
  // Written as a nested object under "error", through the payload's own to_json.
  protocol::NativeErrorPayload error;
  bool operator==(const Failed&) const = default;
};
struct Cancelled {
  std::string session_id;
  bool operator==(const Cancelled&) const = default;
};

}  // namespace event

using RecordingEvent = std::variant<event::HealthChanged, event::StateChanged, event::Completed,
                                    event::SegmentFinalized, event::Failed, event::Cancelled>;

// The event as one JSON object, keys in no particular order.
Json event_json(const RecordingEvent& event);

// The bytes of one line, its line feed included. Fails only for text that is
// not valid UTF-8.
core::json::Result<std::string> encoded_line(const RecordingEvent& event);

}  // namespace velmora::native::recording
