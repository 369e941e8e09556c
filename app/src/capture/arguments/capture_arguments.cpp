/*
 * Turns JSON command arguments into typed records, and some of them back into JSON. Each reader
 * opens the value through Fields, checks its form where the record is strict, then reads the
 * members one after another; the first failure leaves through VELMORA_TRY, so a caller gets a
 * whole record or an error. Nested rectangles go through RectPoints::read with their own path,
 * which lets an error point at the inner member.
 */
#include "capture/arguments/capture_arguments.h"

#include "core/try.h"

namespace velmora::capture::arguments {

using bridge::read_word_member;
using bridge::word_of;
using core::json::Fields;
using core::json::Json;
using core::json::JsonErrorCode;

core::json::Result<RectPoints> RectPoints::read(const Json& value, std::string_view path, bool strict) {
  static constexpr std::array<std::string_view, 4> kMembers = {"x", "y", "width", "height"};
  auto fields = VELMORA_TRY(Fields::object(value, path));
  // Runs before the members are read, so an unknown member is reported ahead of a missing one.
  // Editor regions ask for this check, capture requests do not.
  if (strict) VELMORA_TRY_VOID(fields.only(kMembers));
  RectPoints out;
  out.x = VELMORA_TRY(fields.required<double>("x"));
  out.y = VELMORA_TRY(fields.required<double>("y"));
  out.width = VELMORA_TRY(fields.required<double>("width"));
  out.height = VELMORA_TRY(fields.required<double>("height"));
  return out;
}

Json RectPoints::to_json() const {
  Json out = Json::object();
  out["x"] = x;
  out["y"] = y;
  out["width"] = width;
  out["height"] = height;
  return out;
}

core::json::Result<PointPoints> PointPoints::from_json(const Json& value, std::string_view path) {
  // The order matters for the array form, where a value is found by its position: [3, 4] reads as
  // x 3 and y 4.
  static constexpr std::array<std::string_view, 2> kMembers = {"x", "y"};
  auto fields = VELMORA_TRY(Fields::object_or_array(value, path, kMembers));
  VELMORA_TRY_VOID(fields.array_size(2, 2));
  VELMORA_TRY_VOID(fields.only(kMembers));
  PointPoints out;
  out.x = VELMORA_TRY(fields.required<double>("x"));
  out.y = VELMORA_TRY(fields.required<double>("y"));
  return out;
}

Json PointPoints::to_json() const {
  Json out = Json::object();
  out["x"] = x;
  out["y"] = y;
  return out;
}

core::json::Result<CaptureRequest> CaptureRequest::from_json(const Json& value, std::string_view path) {
  auto fields = VELMORA_TRY(Fields::object(value, path));
  CaptureRequest out;
  // Looked up by hand because read_word_member takes the JSON value itself, so absence has to be
  // turned into an error here.
  const Json* kind = fields.find("kind");
  if (kind == nullptr) return core::json::fail(JsonErrorCode::missing_member, fields.member_path("kind"));
  out.kind = VELMORA_TRY(read_word_member<CaptureKind>(*kind, fields.member_path("kind")));
  out.display_id = VELMORA_TRY(fields.required<std::string>("displayId"));
  // Only a window target fails without an id. For a display or region an id that was sent is still
  // kept, and to_json writes it back.
  if (out.kind.value == CaptureKind::window) {
    out.window_id = VELMORA_TRY(fields.required<std::string>("windowId"));
  } else {
    out.window_id = VELMORA_TRY(fields.optional<std::string>("windowId"));
  }
  const Json* rect = fields.find("rectPoints");
  if (rect == nullptr) return core::json::fail(JsonErrorCode::missing_member, fields.member_path("rectPoints"));
  out.rect_points = VELMORA_TRY(RectPoints::read(*rect, fields.member_path("rectPoints"), false));
  return out;
}

Json CaptureRequest::to_json() const {
  Json out = Json::object();
  out["kind"] = std::string(word_of(kind));
  out["displayId"] = display_id;
  // An absent id leaves the key out instead of writing null.
  if (window_id) out["windowId"] = *window_id;
  out["rectPoints"] = rect_points.to_json();
  return out;
}

core::json::Result<DragRequest> DragRequest::from_json(const Json& value, std::string_view path) {
  // This is also the order of the array form, so moving a name changes which value each position
  // stands for.
  static constexpr std::array<std::string_view, 5> kMembers = {"schemaVersion", "captureSessionId", "displayId",
                                                               "anchor", "point"};
  auto fields = VELMORA_TRY(Fields::object_or_array(value, path, kMembers));
  VELMORA_TRY_VOID(fields.array_size(5, 5));
  VELMORA_TRY_VOID(fields.only(kMembers));
  DragRequest out;
  out.schema_version = VELMORA_TRY(fields.required<std::uint8_t>("schemaVersion"));
  out.capture_session_id = VELMORA_TRY(fields.required<std::string>("captureSessionId"));
  out.display_id = VELMORA_TRY(fields.required<std::string>("displayId"));
  out.anchor = VELMORA_TRY(fields.required<PointPoints>("anchor"));
  out.point = VELMORA_TRY(fields.required<PointPoints>("point"));
  return out;
}

core::json::Result<EditorHitRegions> EditorHitRegions::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 3> kMembers = {"version", "revision", "regions"};
  auto fields = VELMORA_TRY(Fields::object_or_array(value, path, kMembers));
  // Array values carry no names, so that form is checked by its length and the object form by its
  // member names.
  if (fields.is_array()) {
    VELMORA_TRY_VOID(fields.array_size(3, 3));
  } else {
    VELMORA_TRY_VOID(fields.only(kMembers));
  }
  EditorHitRegions out;
  out.version = VELMORA_TRY(fields.required<std::uint32_t>("version"));
  out.revision = VELMORA_TRY(fields.required<std::uint64_t>("revision"));
  const Json* regions = fields.find("regions");
  if (regions == nullptr) return core::json::fail(JsonErrorCode::missing_member, fields.member_path("regions"));
  if (!regions->is_array()) return core::json::fail(JsonErrorCode::not_an_array, fields.member_path("regions"));
  // The index becomes part of the path, so an error names the region that failed. One bad region
  // refuses the whole record, while an empty array gives no regions.
  for (std::size_t i = 0; i < regions->size(); ++i) {
    out.regions.push_back(
        VELMORA_TRY(RectPoints::read((*regions)[i], core::json::path_join(fields.member_path("regions"), i), true)));
  }
  return out;
}

}  // namespace velmora::capture::arguments
