#include "screenshot/capture_preparation_request.h"

#include "core/try.h"

namespace velmora::native::screenshot {

core::json::Result<CapturePreparationRequest> CapturePreparationRequest::from_json(const core::json::Json& value,
                                                                                   std::string_view path) {
  auto f = VELMORA_TRY(core::json::Fields::object(value, path));
  CapturePreparationRequest r;
  r.schema_version = VELMORA_TRY(f.required<std::int64_t>("schemaVersion"));
  r.session_id = VELMORA_TRY(f.required<std::string>("sessionId"));
  r.directory = VELMORA_TRY(f.required<std::string>("directory"));
  return r;
}

}  // namespace velmora::native::screenshot
