#pragma once
// The request and reply of inspect-edit-source: which recording to read, what
// its saved settings say about audio, and what the file really holds.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/json.h"
#include "protocol/video_asset_inspection_request_error.h"
#include "video_edit_models/edit_source.h"

namespace velmora::native::video_edit {

struct ValidatedVideoAssetInspectionRequest;

struct VideoAssetInspectionRequestDTO {
  std::string session_id;  // key "sessionId"
  std::string source_path;
  bool expected_system_audio = false;
  bool expected_microphone = false;

  // Checks the path text only: nothing is opened or resolved.
  std::expected<ValidatedVideoAssetInspectionRequest, protocol::VideoAssetInspectionRequestError> validated() const;

  static core::json::Result<VideoAssetInspectionRequestDTO> from_json(const core::json::Json& value,
                                                                      std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const VideoAssetInspectionRequestDTO&) const = default;
};

struct ValidatedVideoAssetInspectionRequest {
  VideoAssetInspectionRequestDTO request;
  std::string source_url;
  bool operator==(const ValidatedVideoAssetInspectionRequest&) const = default;
};

struct VideoAssetInspectionPayload {
  std::string source_path;  // the request's text, unchanged
  std::int64_t duration_ms = 0;
  std::int64_t width_pixels = 0;  // displayed size of the first video track
  std::int64_t height_pixels = 0;
  std::vector<video_edit_models::VideoEditAudioTrackDTO> audio_tracks;

  static core::json::Result<VideoAssetInspectionPayload> from_json(const core::json::Json& value,
                                                                   std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const VideoAssetInspectionPayload&) const = default;
};

}  // namespace velmora::native::video_edit
