/*
 * Reads, checks and writes the options of a recording. Reading and checking are separate steps:
 * read_settings accepts a frame rate of 24 as a number, and only validate refuses it, so a caller
 * that starts a recording has to call validate on the result. The nested presentation and camera
 * placement have their own readers, which are stricter about unknown keys than the settings around
 * them. The writers use the same word tables as the readers, so a written value reads back as the
 * same one.
 */
#include "recording/types/settings.h"

#include "core/try.h"
#include "core/unicode_text.h"
#include "recording/types/field_words.h"

namespace velmora::recording::types {
namespace {

constexpr std::string_view kPlacementMembers[] = {"x", "y"};
constexpr std::string_view kPresentationMembers[] = {"cameraPlacement", "cursorStyle", "cursorScale", "cameraBorder"};
// The order gives the positions in the array form. The last two, codec and outputScale, have
// defaults, which is why an array may end after 15 elements; a new required member placed after
// them would break that.
constexpr std::string_view kSettingsMembers[] = {
    "presentation",        "microphone",      "microphoneDeviceId",      "systemAudio",  "camera",
    "cameraDeviceId",      "cameraPreviewMirrored", "cameraOutputMirrored", "cameraPosition", "showsCursor",
    "showMouseClicks",     "recordKeyboardShortcuts", "cursorFollow",     "frameRate",    "quality",
    "codec",               "outputScale",
};

// No id is valid, but an empty string is not, so a caller without a chosen device must leave the
// id out or send null. The limit of 1024 counts bytes.
bool valid_device_id(const std::optional<std::string>& id) {
  if (!id) return true;
  return !id->empty() && !core::unicode_text::has_outer_white_space(*id) && id->size() <= 1024;
}

}  // namespace

// Checks the values that the types alone cannot limit; booleans and enum members are not looked
// at. Both device ids are checked even when the microphone or camera is switched off, so a
// malformed id left behind by a disabled source still refuses the settings.
bool RecordingSettings::validate() const {
  if (frame_rate != 15 && frame_rate != 30 && frame_rate != 60) return false;
  if (presentation) {
    if (presentation->cursor_scale != 100 && presentation->cursor_scale != 150 && presentation->cursor_scale != 200)
      return false;
    // Both ends are allowed: 0 and 10000 are the two edges, and 2500 is a quarter of the way. The
    // members are unsigned, so only the upper end needs a test, but a 16-bit value can reach
    // 65535.
    if (presentation->camera_placement &&
        (presentation->camera_placement->x > 10000 || presentation->camera_placement->y > 10000))
      return false;
  }
  return valid_device_id(microphone_device_id) && valid_device_id(camera_device_id);
}

Result<RecordingCameraPlacement> read_camera_placement(const Json& value, std::string_view path) {
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, kPlacementMembers));
  VELMORA_TRY_VOID(f.array_size(2, 2));
  // Makes a misspelt or additional key an error. read_settings has no such call.
  VELMORA_TRY_VOID(f.only(kPlacementMembers));
  RecordingCameraPlacement p;
  p.x = VELMORA_TRY(f.required<std::uint16_t>("x"));
  p.y = VELMORA_TRY(f.required<std::uint16_t>("y"));
  return p;
}

Result<RecordingPresentation> read_presentation(const Json& value, std::string_view path) {
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, kPresentationMembers));
  VELMORA_TRY_VOID(f.array_size(4, 4));
  VELMORA_TRY_VOID(f.only(kPresentationMembers));
  RecordingPresentation p;
  // Missing and null both leave the placement empty. The array form has four fixed positions, so
  // there an absent placement has to be given as null.
  if (const Json* placement = f.find("cameraPlacement"); placement != nullptr && !placement->is_null())
    p.camera_placement = VELMORA_TRY(read_camera_placement(*placement, f.member_path("cameraPlacement")));
  p.cursor_style = VELMORA_TRY(required_word(f, "cursorStyle", kCursorStyleWords));
  p.cursor_scale = VELMORA_TRY(f.required<std::uint16_t>("cursorScale"));
  p.camera_border = VELMORA_TRY(f.required<bool>("cameraBorder"));
  return p;
}

// Six members are required: microphone, systemAudio, showsCursor, showMouseClicks, frameRate and
// quality. Their initial values in the struct never stand in for a missing key. The fallbacks
// given for the other members repeat the struct's initial values, and the two places have to be
// changed together, or settings built in code and settings read from JSON would differ.
Result<RecordingSettings> read_settings(const Json& value, std::string_view path) {
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, kSettingsMembers));
  VELMORA_TRY_VOID(f.array_size(15, 17));
  RecordingSettings s;
  if (const Json* p = f.find("presentation"); p != nullptr && !p->is_null())
    s.presentation = VELMORA_TRY(read_presentation(*p, f.member_path("presentation")));
  s.microphone = VELMORA_TRY(f.required<bool>("microphone"));
  s.microphone_device_id = VELMORA_TRY(f.optional<std::string>("microphoneDeviceId"));
  s.system_audio = VELMORA_TRY(f.required<bool>("systemAudio"));
  s.camera = VELMORA_TRY(f.defaulted<bool>("camera", false));
  s.camera_device_id = VELMORA_TRY(f.optional<std::string>("cameraDeviceId"));
  s.camera_preview_mirrored = VELMORA_TRY(f.defaulted<bool>("cameraPreviewMirrored", true));
  s.camera_output_mirrored = VELMORA_TRY(f.defaulted<bool>("cameraOutputMirrored", true));
  s.camera_position = VELMORA_TRY(defaulted_word(f, "cameraPosition", kCameraPositionWords, CameraPosition::bottom_right));
  s.shows_cursor = VELMORA_TRY(f.required<bool>("showsCursor"));
  s.show_mouse_clicks = VELMORA_TRY(f.required<bool>("showMouseClicks"));
  s.record_keyboard_shortcuts = VELMORA_TRY(f.defaulted<bool>("recordKeyboardShortcuts", false));
  s.cursor_follow = VELMORA_TRY(f.defaulted<bool>("cursorFollow", false));
  s.frame_rate = VELMORA_TRY(f.required<std::uint16_t>("frameRate"));
  s.quality = VELMORA_TRY(required_word(f, "quality", kQualityWords));
  s.codec = VELMORA_TRY(defaulted_word(f, "codec", kCodecWords, RecordingCodec::h264));
  s.output_scale = VELMORA_TRY(defaulted_word(f, "outputScale", kOutputScaleWords, RecordingOutputScale::original));
  return s;
}

Result<RecordingCameraPlacement> RecordingCameraPlacement::from_json(const Json& value, std::string_view path) {
  return read_camera_placement(value, path);
}
// The types:: prefix is needed: inside the class the plain name finds this member first, which
// takes no argument and hides the free functions.
Json RecordingCameraPlacement::to_json() const { return types::to_json(*this); }
Result<RecordingPresentation> RecordingPresentation::from_json(const Json& value, std::string_view path) {
  return read_presentation(value, path);
}
Json RecordingPresentation::to_json() const { return types::to_json(*this); }

Json to_json(const RecordingCameraPlacement& p) {
  Json j = Json::object();
  j["x"] = p.x;
  j["y"] = p.y;
  return j;
}

Json to_json(const RecordingPresentation& p) {
  Json j = Json::object();
  // Left out when absent, not written as null; read_presentation takes both as no placement.
  if (p.camera_placement) j["cameraPlacement"] = to_json(*p.camera_placement);
  j["cursorStyle"] = core::json::word_of(p.cursor_style, kCursorStyleWords);
  j["cursorScale"] = p.cursor_scale;
  j["cameraBorder"] = p.camera_border;
  return j;
}

namespace {
// Keeps the key with a null value, so absent device ids are visible in the output, unlike an
// absent presentation.
Json optional_text(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }
}  // namespace

Json to_json(const RecordingSettings& s) {
  Json j = Json::object();
  if (s.presentation) j["presentation"] = to_json(*s.presentation);
  j["microphone"] = s.microphone;
  j["microphoneDeviceId"] = optional_text(s.microphone_device_id);
  j["systemAudio"] = s.system_audio;
  j["camera"] = s.camera;
  j["cameraDeviceId"] = optional_text(s.camera_device_id);
  j["cameraPreviewMirrored"] = s.camera_preview_mirrored;
  j["cameraOutputMirrored"] = s.camera_output_mirrored;
  // The word members go through the field writers below, which other code can also call, so key
  // and word are formed in one place.
  write_camera_position_field(j, "cameraPosition", s.camera_position);
  j["showsCursor"] = s.shows_cursor;
  j["showMouseClicks"] = s.show_mouse_clicks;
  j["recordKeyboardShortcuts"] = s.record_keyboard_shortcuts;
  j["cursorFollow"] = s.cursor_follow;
  j["frameRate"] = s.frame_rate;
  write_quality_field(j, "quality", s.quality);
  write_codec_field(j, "codec", s.codec);
  write_output_scale_field(j, "outputScale", s.output_scale);
  return j;
}

// The caller chooses the key; the word comes from the table that read_settings uses for the same
// type. The three writers after this one work alike.
void write_camera_position_field(Json& object, std::string_view key, CameraPosition value) {
  object[std::string(key)] = core::json::word_of(value, kCameraPositionWords);
}
void write_codec_field(Json& object, std::string_view key, RecordingCodec value) {
  object[std::string(key)] = core::json::word_of(value, kCodecWords);
}
void write_quality_field(Json& object, std::string_view key, RecordingQuality value) {
  object[std::string(key)] = core::json::word_of(value, kQualityWords);
}
void write_output_scale_field(Json& object, std::string_view key, RecordingOutputScale value) {
  object[std::string(key)] = core::json::word_of(value, kOutputScaleWords);
}

}  // namespace velmora::recording::types
