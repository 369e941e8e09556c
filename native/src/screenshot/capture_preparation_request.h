#pragma once
// The request of prepare-capture: freeze every display into one folder.

#include <cstdint>
#include <string>

#include "core/json.h"

namespace velmora::native::screenshot {

struct CapturePreparationRequest {
  std::int64_t schema_version = 1;
  std::string session_id;
  std::string directory;

  static core::json::Result<CapturePreparationRequest> from_json(const core::json::Json& value, std::string_view path);
};

}  // namespace velmora::native::screenshot
