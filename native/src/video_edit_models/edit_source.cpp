/*
 * Reads and writes the records that describe the recording, its audio tracks, its camera file, the
 * kept clips and the narration setting. Each from_json first requires an object, then fills a
 * fresh record member by member and returns the first error. Each to_json writes the same keys, so
 * the two must be changed together. Numbers and file paths are taken as they come, with no range
 * or path rule applied at this step.
 */
#include "video_edit_models/edit_source.h"

#include "core/try.h"
#include "video_edit_models/record_json.h"

namespace velmora::native::video_edit_models {

using core::json::Fields;
using core::json::Json;
using core::json::Result;

Result<VideoEditAudioTrackDTO> VideoEditAudioTrackDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  VideoEditAudioTrackDTO t;
  t.source_track_index = VELMORA_TRY(f.required<std::int64_t>("sourceTrackIndex"));
  // An unlisted role fails the track; it does not fall back to the field's default of system.
  t.role = VELMORA_TRY(required_enum<VideoEditAudioRole>(f, "role"));
  return t;
}

Json VideoEditAudioTrackDTO::to_json() const {
  Json j = Json::object();
  put(j, "sourceTrackIndex", source_track_index);
  put(j, "role", role);
  return j;
}

// The parameter path is the place in the JSON document used for error messages. The file path is
// the member c.path, which is unrelated.
Result<VideoCameraSourceDTO> VideoCameraSourceDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  VideoCameraSourceDTO c;
  c.path = VELMORA_TRY(f.required<std::string>("path"));
  c.duration_ms = VELMORA_TRY(f.required<std::int64_t>("durationMs"));
  c.width_pixels = VELMORA_TRY(f.required<std::int64_t>("widthPixels"));
  c.height_pixels = VELMORA_TRY(f.required<std::int64_t>("heightPixels"));
  return c;
}

Json VideoCameraSourceDTO::to_json() const {
  Json j = Json::object();
  put(j, "path", path);
  put(j, "durationMs", duration_ms);
  put(j, "widthPixels", width_pixels);
  put(j, "heightPixels", height_pixels);
  return j;
}

Result<VideoEditSourceDTO> VideoEditSourceDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  VideoEditSourceDTO s;
  s.session_id = VELMORA_TRY(f.required<std::string>("sessionId"));
  s.path = VELMORA_TRY(f.required<std::string>("path"));
  // Duration and size are the values stated in the JSON; nothing here compares them with the
  // actual file.
  s.duration_ms = VELMORA_TRY(f.required<std::int64_t>("durationMs"));
  s.width_pixels = VELMORA_TRY(f.required<std::int64_t>("widthPixels"));
  s.height_pixels = VELMORA_TRY(f.required<std::int64_t>("heightPixels"));
  s.audio_tracks = VELMORA_TRY(f.required<std::vector<VideoEditAudioTrackDTO>>("audioTracks"));
  // A recording without a camera simply has no value here, and later steps test for that before
  // they use the camera path.
  s.camera = VELMORA_TRY(f.optional<VideoCameraSourceDTO>("camera"));
  // Absent or null means the codec is not stated. A word outside the table, such as "av1", is an
  // error and is not treated as unstated.
  s.codec = VELMORA_TRY(optional_enum<RecordingCodec>(f, "codec"));
  return s;
}

Json VideoEditSourceDTO::to_json() const {
  Json j = Json::object();
  put(j, "sessionId", session_id);
  put(j, "path", path);
  put(j, "durationMs", duration_ms);
  put(j, "widthPixels", width_pixels);
  put(j, "heightPixels", height_pixels);
  put(j, "audioTracks", audio_tracks);
  put(j, "camera", camera);
  put(j, "codec", codec);
  return j;
}

// Start and end are read independently, so a clip whose end lies before its start still reads.
Result<VideoEditClipDTO> VideoEditClipDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  VideoEditClipDTO c;
  c.id = VELMORA_TRY(f.required<std::string>("id"));
  c.source_start_ms = VELMORA_TRY(f.required<std::int64_t>("sourceStartMs"));
  c.source_end_ms = VELMORA_TRY(f.required<std::int64_t>("sourceEndMs"));
  // Required although the field defaults to 1: that default serves clips built in code, and a JSON
  // clip without "rate" is refused.
  c.rate = VELMORA_TRY(f.required<double>("rate"));
  c.volume = VELMORA_TRY(f.required<double>("volume"));
  // A clip that mutes nothing must still carry an empty array; leaving the key out fails with
  // missing_member.
  c.muted_roles = VELMORA_TRY(required_enum_list<VideoEditAudioRole>(f, "mutedRoles"));
  return c;
}

Json VideoEditClipDTO::to_json() const {
  Json j = Json::object();
  put(j, "id", id);
  put(j, "sourceStartMs", source_start_ms);
  put(j, "sourceEndMs", source_end_ms);
  put(j, "rate", rate);
  put(j, "volume", volume);
  put(j, "mutedRoles", muted_roles);
  return j;
}

// An object with a single member, so a bare number in its place is refused.
Result<NarrationAudioSettingsDTO> NarrationAudioSettingsDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  NarrationAudioSettingsDTO n;
  n.strength = VELMORA_TRY(f.required<double>("strength"));
  return n;
}

Json NarrationAudioSettingsDTO::to_json() const { return Json{{"strength", strength}}; }

}  // namespace velmora::native::video_edit_models
