/*
 * Converts the camera placement and cursor look of a recording between JSON and structs. Both
 * from_json methods fill a default-built struct through read_members, picking the field by rule
 * index. Number limits are not checked here; DefaultRecordingSettings::validate applies them to
 * the coordinates and the cursor scale.
 */
#include "settings/recording_presentation.h"

namespace velmora::settings {

namespace {

constexpr std::array<MemberRule, 2> kPlacementRules{{{"x"}, {"y"}}};

// cameraPlacement may be absent from an object, but it is first in the array form, where the later
// members are required, so an array without a placement must start with null.
constexpr std::array<MemberRule, 4> kPresentationRules{{
    {"cameraPlacement", WhenAbsent::allowed, WhenAbsent::allowed},
    {"cursorStyle"},
    {"cursorScale"},
    {"cameraBorder"},
}};

}  // namespace

Result<RecordingCameraPlacement> RecordingCameraPlacement::from_json(const Json& value, std::string_view path) {
  RecordingCameraPlacement placement;
  auto present = read_members(value, path, kPlacementRules, [&](std::size_t index, const Json& member,
                                                                const std::string& at) -> Result<void> {
    // The table has two rules, so any index but 0 is y.
    return assign(index == 0 ? placement.x : placement.y, read_value<std::uint16_t>(member, at));
  });
  if (!present) return std::unexpected(present.error());
  return placement;
}

Json RecordingCameraPlacement::to_json() const { return Json{{"x", x}, {"y", y}}; }

Result<RecordingPresentation> RecordingPresentation::from_json(const Json& value, std::string_view path) {
  RecordingPresentation presentation;
  auto present = read_members(value, path, kPresentationRules, [&](std::size_t index, const Json& member,
                                                                   const std::string& at) -> Result<void> {
    switch (index) {
      case 0: return assign(presentation.camera_placement, read_optional<RecordingCameraPlacement>(member, at));
      case 1:
        return assign(presentation.cursor_style,
                      read_enum<RecordingCursorStyle>(member, at, kRecordingCursorStyleWords));
      case 2: return assign(presentation.cursor_scale, read_value<std::uint16_t>(member, at));
      default: return assign(presentation.camera_border, read_value<bool>(member, at));
    }
  });
  if (!present) return std::unexpected(present.error());
  return presentation;
}

Result<RecordingPresentation> RecordingPresentation::from_json_text(std::string_view text) {
  auto parsed = core::json::parse_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  // The empty path makes errors about the outermost value name it `document`.
  return from_json(*parsed, "");
}

Json RecordingPresentation::to_json() const {
  Json out = Json::object();
  // Left out when absent, not written as null; from_json accepts both.
  if (camera_placement) out["cameraPlacement"] = camera_placement->to_json();
  out["cursorStyle"] = std::string(word_of(cursor_style, kRecordingCursorStyleWords));
  out["cursorScale"] = cursor_scale;
  out["cameraBorder"] = camera_border;
  return out;
}

}  // namespace velmora::settings
