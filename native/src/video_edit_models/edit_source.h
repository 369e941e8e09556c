/*
 * Holds the plain records for a recording and for the clips cut from it. A source owns its track
 * list and optional camera file, while clips refer to the source only by time ranges in
 * milliseconds. Equality compares all fields, with doubles compared exactly.
 */
#pragma once
// The edited recording and the kept pieces of it, as the helper reads them from
// the project.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "video_edit_models/edit_enums.h"

namespace velmora::native::video_edit_models {

struct VideoEditAudioTrackDTO {
  std::int64_t source_track_index = 0;  // position among the file's audio tracks
  // A placeholder until from_json sets it; the role is required in JSON.
  VideoEditAudioRole role = VideoEditAudioRole::system;

  static core::json::Result<VideoEditAudioTrackDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const VideoEditAudioTrackDTO&) const = default;
};

struct VideoCameraSourceDTO {
  // An export request accepts this only as "camera.mp4" in the same folder as the recording.
  std::string path;
  std::int64_t duration_ms = 0;
  std::int64_t width_pixels = 0;
  std::int64_t height_pixels = 0;

  static core::json::Result<VideoCameraSourceDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const VideoCameraSourceDTO&) const = default;
};

struct VideoEditSourceDTO {
  // For an export this must parse as a UUID and also be the name of the folder that holds the
  // recording.
  std::string session_id;  // key "sessionId"
  std::string path;
  std::int64_t duration_ms = 0;
  std::int64_t width_pixels = 0;
  std::int64_t height_pixels = 0;
  std::vector<VideoEditAudioTrackDTO> audio_tracks;
  std::optional<VideoCameraSourceDTO> camera;
  std::optional<RecordingCodec> codec;

  static core::json::Result<VideoEditSourceDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const VideoEditSourceDTO&) const = default;
};

// The end is exclusive, so the length is end minus start: 1000 to 4000 is 3000 ms of source, which
// at rate 2 takes 1500 ms of output.
struct VideoEditClipDTO {
  std::string id;
  std::int64_t source_start_ms = 0;
  std::int64_t source_end_ms = 0;  // exclusive
  double rate = 1;
  double volume = 1;
  // Names roles and not track indexes, so one entry can apply to several tracks with the same
  // role.
  std::vector<VideoEditAudioRole> muted_roles;

  static core::json::Result<VideoEditClipDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const VideoEditClipDTO&) const = default;
};

struct NarrationAudioSettingsDTO {
  double strength = 0;

  static core::json::Result<NarrationAudioSettingsDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const NarrationAudioSettingsDTO&) const = default;
};

}  // namespace velmora::native::video_edit_models
