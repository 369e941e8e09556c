#pragma once
// The capture context that the helper reports: who may be captured and what is
// on screen. The display, window and element records keep the helper's JSON form
// here; the helper client gives them their own types.

#include <string>
#include <vector>

#include "core/json.h"
#include "state/permission_status.h"

namespace velmora::state {

struct CaptureContextPayload {
  PermissionStatus permission = PermissionStatus::not_determined;
  std::vector<core::json::Json> displays;  // each an object with a string "id"
  std::vector<core::json::Json> windows;
  std::vector<core::json::Json> ui_elements;

  // The "id" of every display, in listing order (records without one are skipped).
  std::vector<std::string> display_ids() const;

  static core::json::Result<CaptureContextPayload> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;

  bool operator==(const CaptureContextPayload&) const = default;
};

}  // namespace velmora::state
