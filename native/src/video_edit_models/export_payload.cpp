/*
 * Converts the export result to and from a JSON object with five required members.
 */
#include "video_edit_models/export_payload.h"

#include "core/try.h"
#include "video_edit_models/record_json.h"

namespace velmora::native::video_edit_models {

using core::json::Fields;
using core::json::Json;
using core::json::Result;

// A result lacking any one of the members is refused as a whole; the zero defaults of the fields
// do not stand in for absent numbers.
Result<VideoEditExportPayload> VideoEditExportPayload::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  VideoEditExportPayload p;
  p.output_path = VELMORA_TRY(f.required<std::string>("outputPath"));
  p.duration_ms = VELMORA_TRY(f.required<std::int64_t>("durationMs"));
  p.width_pixels = VELMORA_TRY(f.required<std::int64_t>("widthPixels"));
  p.height_pixels = VELMORA_TRY(f.required<std::int64_t>("heightPixels"));
  p.size_bytes = VELMORA_TRY(f.required<std::int64_t>("sizeBytes"));
  return p;
}

// Writes the keys that from_json reads, so a payload can make the round trip.
Json VideoEditExportPayload::to_json() const {
  Json j = Json::object();
  put(j, "outputPath", output_path);
  put(j, "durationMs", duration_ms);
  put(j, "widthPixels", width_pixels);
  put(j, "heightPixels", height_pixels);
  put(j, "sizeBytes", size_bytes);
  return j;
}

}  // namespace velmora::native::video_edit_models
