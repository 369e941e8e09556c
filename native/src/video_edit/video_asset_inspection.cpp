/*
 * Checks an inspection request and carries the request and its reply to and from JSON. A request
 * is first decoded by from_json, which settles only its shape, and then passed through
 * validated(), which ties the path to the session. The reply has no such second step. Reader and
 * writer of each type must use the same keys, or a value written here cannot be read back.
 */
#include "video_edit/video_asset_inspection.h"

#include "core/try.h"
#include "core/uuid.h"
#include "video_edit_models/edit_paths.h"
#include "video_edit_models/record_json.h"

namespace velmora::native::video_edit {

using core::json::Fields;
using core::json::Json;
using core::json::Result;
namespace paths = video_edit_models;

std::expected<ValidatedVideoAssetInspectionRequest, protocol::VideoAssetInspectionRequestError>
VideoAssetInspectionRequestDTO::validated() const {
  if (!core::Uuid::parse(session_id)) return std::unexpected(protocol::VideoAssetInspectionRequestError::invalidSessionID);
  // The folder that holds the file must be named by the session id, compared as text: with session
  // S, "/r/S/take.mp4" passes and "/r/T/take.mp4" does not. A ".." is refused because it would
  // make the folder names in the text differ from the place reached.
  if (!paths::is_absolute(source_path) || paths::has_dot_dot(source_path) ||
      paths::lowercase_extension(source_path) != "mp4" || paths::parent_name(source_path) != session_id)
    return std::unexpected(protocol::VideoAssetInspectionRequestError::invalidSourcePath);
  // The path is stored twice: the request keeps the text for the reply, source_url is what gets
  // probed.
  return ValidatedVideoAssetInspectionRequest{*this, source_path};
}

Result<VideoAssetInspectionRequestDTO> VideoAssetInspectionRequestDTO::from_json(const Json& value,
                                                                                 std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  VideoAssetInspectionRequestDTO r;
  r.session_id = VELMORA_TRY(f.required<std::string>("sessionId"));
  r.source_path = VELMORA_TRY(f.required<std::string>("sourcePath"));
  // Both audio flags are required, so the false defaults of the struct never stand in for an
  // absent key.
  r.expected_system_audio = VELMORA_TRY(f.required<bool>("expectedSystemAudio"));
  r.expected_microphone = VELMORA_TRY(f.required<bool>("expectedMicrophone"));
  return r;
}

Json VideoAssetInspectionRequestDTO::to_json() const {
  Json j = Json::object();
  paths::put(j, "sessionId", session_id);
  paths::put(j, "sourcePath", source_path);
  paths::put(j, "expectedSystemAudio", expected_system_audio);
  paths::put(j, "expectedMicrophone", expected_microphone);
  return j;
}

Result<VideoAssetInspectionPayload> VideoAssetInspectionPayload::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  VideoAssetInspectionPayload p;
  p.source_path = VELMORA_TRY(f.required<std::string>("sourcePath"));
  p.duration_ms = VELMORA_TRY(f.required<std::int64_t>("durationMs"));
  p.width_pixels = VELMORA_TRY(f.required<std::int64_t>("widthPixels"));
  p.height_pixels = VELMORA_TRY(f.required<std::int64_t>("heightPixels"));
  // Each track is decoded by its own type, and one that fails makes the whole reply fail.
  p.audio_tracks = VELMORA_TRY(f.required<std::vector<video_edit_models::VideoEditAudioTrackDTO>>("audioTracks"));
  return p;
}

Json VideoAssetInspectionPayload::to_json() const {
  Json j = Json::object();
  paths::put(j, "sourcePath", source_path);
  paths::put(j, "durationMs", duration_ms);
  paths::put(j, "widthPixels", width_pixels);
  paths::put(j, "heightPixels", height_pixels);
  paths::put(j, "audioTracks", audio_tracks);
  return j;
}

}  // namespace velmora::native::video_edit
