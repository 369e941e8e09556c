/*
 * Reads and writes the output-version records as JSON. Each from_json opens the value as an object
 * and then takes its members one by one through VELMORA_TRY, so the first member that fails ends
 * the parse and no half-filled record is returned. The to_json methods go the other way through
 * put, which calls to_json on nested records. Only presence and type matter here; ranges, sizes
 * and color formats are left to the project validation.
 */
#include "video_edit_models/output_version.h"

#include "core/try.h"
#include "video_edit_models/record_json.h"

namespace velmora::native::video_edit_models {

using core::json::Fields;
using core::json::Json;
using core::json::Result;

Result<VideoCanvasBackgroundDTO> VideoCanvasBackgroundDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  VideoCanvasBackgroundDTO b;
  b.kind = VELMORA_TRY(required_enum<VideoCanvasBackgroundKindDTO>(f, "kind"));
  b.color = VELMORA_TRY(f.required<std::string>("color"));
  // check_version tests this color whatever the kind, so a solid background with an empty
  // secondary color parses here and is refused there.
  b.secondary_color = VELMORA_TRY(f.required<std::string>("secondaryColor"));
  b.angle_degrees = VELMORA_TRY(f.required<double>("angleDegrees"));
  return b;
}

Json VideoCanvasBackgroundDTO::to_json() const {
  Json j = Json::object();
  put(j, "kind", kind);
  put(j, "color", color);
  put(j, "secondaryColor", secondary_color);
  put(j, "angleDegrees", angle_degrees);
  return j;
}

Result<VideoCanvasConfigDTO> VideoCanvasConfigDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  VideoCanvasConfigDTO c;
  // A frame that is absent stays an empty optional and is written back as no key at all, so it is
  // never replaced by a full-frame rectangle.
  c.content_frame = VELMORA_TRY(f.optional<NormalizedVideoRectDTO>("contentFrame"));
  c.preset = VELMORA_TRY(required_enum<VideoCanvasPresetDTO>(f, "preset"));
  // Zero, negative and odd sizes pass this read; canvas_side_is_valid refuses them later.
  c.width_pixels = VELMORA_TRY(f.required<std::int64_t>("widthPixels"));
  c.height_pixels = VELMORA_TRY(f.required<std::int64_t>("heightPixels"));
  c.content_mode = VELMORA_TRY(required_enum<VideoCanvasContentModeDTO>(f, "contentMode"));
  c.manual_scale = VELMORA_TRY(f.required<double>("manualScale"));
  c.offset_x = VELMORA_TRY(f.required<double>("offsetX"));
  c.offset_y = VELMORA_TRY(f.required<double>("offsetY"));
  c.padding = VELMORA_TRY(f.required<double>("padding"));
  c.background = VELMORA_TRY(f.required<VideoCanvasBackgroundDTO>("background"));
  c.corner_radius = VELMORA_TRY(f.required<double>("cornerRadius"));
  c.shadow = VELMORA_TRY(f.required<bool>("shadow"));
  c.safe_area = VELMORA_TRY(required_enum<VideoSafeAreaDTO>(f, "safeArea"));
  return c;
}

Json VideoCanvasConfigDTO::to_json() const {
  Json j = Json::object();
  // This picks the put overload for optionals: an empty value writes no key, not a null.
  put(j, "contentFrame", content_frame);
  put(j, "preset", preset);
  put(j, "widthPixels", width_pixels);
  put(j, "heightPixels", height_pixels);
  put(j, "contentMode", content_mode);
  put(j, "manualScale", manual_scale);
  put(j, "offsetX", offset_x);
  put(j, "offsetY", offset_y);
  put(j, "padding", padding);
  put(j, "background", background);
  put(j, "cornerRadius", corner_radius);
  put(j, "shadow", shadow);
  put(j, "safeArea", safe_area);
  return j;
}

Result<VideoCaptionStyleDTO> VideoCaptionStyleDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  VideoCaptionStyleDTO s;
  s.rect = VELMORA_TRY(f.required<NormalizedVideoRectDTO>("rect"));
  // Required, so the struct's default of 0, which the validation would refuse, never stands in for
  // a key left out.
  s.font_scale = VELMORA_TRY(f.required<double>("fontScale"));
  return s;
}

Json VideoCaptionStyleDTO::to_json() const {
  Json j = Json::object();
  put(j, "rect", rect);
  put(j, "fontScale", font_scale);
  return j;
}

Result<VideoOutputVersionDTO> VideoOutputVersionDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  VideoOutputVersionDTO v;
  v.caption_style = VELMORA_TRY(f.optional<VideoCaptionStyleDTO>("captionStyle"));
  v.camera = VELMORA_TRY(f.optional<VideoCameraLayerDTO>("camera"));
  // Kept as an optional so that a missing key and an explicit false stay distinct when the record
  // is written again.
  v.camera_avoids_pointer = VELMORA_TRY(f.optional<bool>("cameraAvoidsPointer"));
  v.id = VELMORA_TRY(f.required<std::string>("id"));
  v.name = VELMORA_TRY(f.required<std::string>("name"));
  v.canvas = VELMORA_TRY(f.required<VideoCanvasConfigDTO>("canvas"));
  v.camera_anchor = VELMORA_TRY(required_enum<VideoLayerAnchorDTO>(f, "cameraAnchor"));
  v.shortcut_anchor = VELMORA_TRY(required_enum<VideoLayerAnchorDTO>(f, "shortcutAnchor"));
  return v;
}

Json VideoOutputVersionDTO::to_json() const {
  Json j = Json::object();
  // The first three members are optional and may write nothing; the other five are written each
  // time, because from_json fails without them.
  put(j, "captionStyle", caption_style);
  put(j, "camera", camera);
  put(j, "cameraAvoidsPointer", camera_avoids_pointer);
  put(j, "id", id);
  put(j, "name", name);
  put(j, "canvas", canvas);
  put(j, "cameraAnchor", camera_anchor);
  put(j, "shortcutAnchor", shortcut_anchor);
  return j;
}

}  // namespace velmora::native::video_edit_models
