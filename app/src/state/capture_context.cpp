/*
 * Converts the capture context between its JSON form and the typed payload, and lists the display
 * ids in it. Parsing stops at the first bad member and returns its error; writing uses the same
 * four member names that parsing reads.
 */
#include "state/capture_context.h"

#include "core/try.h"

namespace velmora::state {

using core::json::Json;

std::vector<std::string> CaptureContextPayload::display_ids() const {
  std::vector<std::string> ids;
  ids.reserve(displays.size());
  for (const Json& display : displays) {
    auto id = display.find("id");
    if (id != display.end() && id->is_string()) ids.push_back(id->get<std::string>());
  }
  return ids;
}

core::json::Result<CaptureContextPayload> CaptureContextPayload::from_json(const Json& value, std::string_view path) {
  auto fields = VELMORA_TRY(core::json::Fields::object(value, path));
  auto permission_text = VELMORA_TRY(fields.required<std::string>("permission"));
  auto permission = permission_status_from_word(permission_text);
  // An unknown permission word is an error at that member's path, not a fallback to the default
  // status.
  if (!permission) return core::json::fail(core::json::JsonErrorCode::invalid_value, fields.member_path("permission"));
  CaptureContextPayload out;
  out.permission = *permission;
  out.displays = VELMORA_TRY(fields.required<std::vector<Json>>("displays"));
  for (std::size_t i = 0; i < out.displays.size(); ++i) {
    // Checking each id here means display_ids() skips nothing in a parsed payload. The index goes
    // into the path, so an error names the record at fault.
    auto display = VELMORA_TRY(core::json::Fields::object(out.displays[i], core::json::path_join(fields.member_path("displays"), i)));
    VELMORA_TRY(display.required<std::string>("id"));
  }
  out.windows = VELMORA_TRY(fields.required<std::vector<Json>>("windows"));
  out.ui_elements = VELMORA_TRY(fields.required<std::vector<Json>>("uiElements"));
  return out;
}

Json CaptureContextPayload::to_json() const {
  Json out = Json::object();
  out["permission"] = std::string(word(permission));
  out["displays"] = Json(displays);
  out["windows"] = Json(windows);
  out["uiElements"] = Json(ui_elements);
  return out;
}

}  // namespace velmora::state
