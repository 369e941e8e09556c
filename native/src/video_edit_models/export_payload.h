#pragma once
// The reply data of export-edit and prepare-narration. The envelope sorts its
// keys, so the wire order is alphabetical whatever the order here.

#include <cstdint>
#include <string>

#include "core/json.h"

namespace velmora::native::video_edit_models {

struct VideoEditExportPayload {
  std::string output_path;
  std::int64_t duration_ms = 0;
  std::int64_t width_pixels = 0;
  std::int64_t height_pixels = 0;
  std::int64_t size_bytes = 0;

  static core::json::Result<VideoEditExportPayload> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const VideoEditExportPayload&) const = default;
};

}  // namespace velmora::native::video_edit_models
