/*
 * Builds a recognition request from a JSON object, taking the fields one after another; the
 * language may be absent, the other three may not.
 */
#include "screenshot/image_recognition_request.h"

#include "core/try.h"

namespace velmora::native::screenshot {

core::json::Result<ImageRecognitionRequest> ImageRecognitionRequest::from_json(const core::json::Json& value,
                                                                               std::string_view path) {
  auto f = VELMORA_TRY(core::json::Fields::object(value, path));
  ImageRecognitionRequest r;
  // The number is stored as it comes; no version is compared here.
  r.schema_version = VELMORA_TRY(f.required<std::int64_t>("schemaVersion"));
  r.session_id = VELMORA_TRY(f.required<std::string>("sessionId"));
  r.source_path = VELMORA_TRY(f.required<std::string>("sourcePath"));
  r.language = VELMORA_TRY(f.optional<std::string>("language"));
  return r;
}

}  // namespace velmora::native::screenshot
