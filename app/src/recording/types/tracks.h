#pragma once
// One file of a finished recording (screen video, camera, audio, event data).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/json_words.h"
#include "recording/types/settings.h"

namespace velmora::recording::types {

enum class CaptureTrackKind { screen_video, camera_video, system_audio, microphone_audio, interaction_events, sensor_data };
enum class CaptureTrackMediaType { video, audio, data };

inline constexpr core::json::Words<CaptureTrackKind, 6> kTrackKindWords{{
    {"screenVideo", CaptureTrackKind::screen_video},
    {"cameraVideo", CaptureTrackKind::camera_video},
    {"systemAudio", CaptureTrackKind::system_audio},
    {"microphoneAudio", CaptureTrackKind::microphone_audio},
    {"interactionEvents", CaptureTrackKind::interaction_events},
    {"sensorData", CaptureTrackKind::sensor_data},
}};
inline constexpr core::json::Words<CaptureTrackMediaType, 3> kTrackMediaTypeWords{{
    {"video", CaptureTrackMediaType::video},
    {"audio", CaptureTrackMediaType::audio},
    {"data", CaptureTrackMediaType::data},
}};

struct CaptureTrackPayload {
  std::string id;
  CaptureTrackKind kind = CaptureTrackKind::screen_video;
  CaptureTrackMediaType media_type = CaptureTrackMediaType::video;
  std::string path;
  std::uint64_t duration_ms = 0;
  std::uint64_t size_bytes = 0;
  std::optional<std::uint32_t> width_pixels;
  std::optional<std::uint32_t> height_pixels;
  std::optional<RecordingCodec> codec;
  std::optional<std::uint32_t> sample_rate_hz;
  std::optional<std::uint16_t> channel_count;
  bool operator==(const CaptureTrackPayload&) const = default;
};

// Where a record is read from. Lines of the recorder's output and of the session
// journal are parsed whole before their members are read, and there a word may
// also come as {"word":{}}.
enum class RecordSource { document, journal_line, event_line };

core::json::Result<CaptureTrackPayload> read_track(const core::json::Json& value, std::string_view path,
                                                   RecordSource source = RecordSource::document);
core::json::Result<std::vector<CaptureTrackPayload>> read_tracks(const core::json::Json& value, std::string_view path,
                                                                 RecordSource source = RecordSource::document);

// Optional members are left out when absent.
core::json::Json to_json(const CaptureTrackPayload& track);
core::json::Json to_json(const std::vector<CaptureTrackPayload>& tracks);
// Writes the track's members into an entry already being written (capture.json).
void append_track_members(core::json::Json& entry, const CaptureTrackPayload& track);

// How the tracks of a finished capture are laid out; the completed-capture
// check refuses a track that departs from its row.
enum class TrackFormat { video, audio, data };
struct FinishedTrackConvention {
  CaptureTrackKind kind;
  CaptureTrackMediaType media_type;
  std::string_view id;
  std::string_view file_name;
  TrackFormat format;  // video: width, height, codec; audio: 48000 Hz, 2 channels; data: none
};
inline constexpr FinishedTrackConvention kFinishedTrackConventions[] = {
    {CaptureTrackKind::screen_video, CaptureTrackMediaType::video, "screen", "screen.mp4", TrackFormat::video},
    {CaptureTrackKind::camera_video, CaptureTrackMediaType::video, "camera", "camera.mp4", TrackFormat::video},
    {CaptureTrackKind::system_audio, CaptureTrackMediaType::audio, "system-audio", "system-audio.m4a", TrackFormat::audio},
    {CaptureTrackKind::microphone_audio, CaptureTrackMediaType::audio, "microphone", "microphone.m4a", TrackFormat::audio},
    {CaptureTrackKind::interaction_events, CaptureTrackMediaType::data, "interaction-events", "interaction-events.jsonl", TrackFormat::data},
    {CaptureTrackKind::sensor_data, CaptureTrackMediaType::data, "sensor", "sensor-data.jsonl", TrackFormat::data},
};

// The last name of a path; a trailing separator or "." step is no name.
std::string_view last_component(std::string_view path);

const FinishedTrackConvention& finished_track_convention(CaptureTrackKind kind);
// Whether the track's kind, media type, id, optional members and the file name
// of its path follow its row (durations and sizes are the caller's to check).
bool follows_finished_convention(const CaptureTrackPayload& track);

}  // namespace velmora::recording::types
