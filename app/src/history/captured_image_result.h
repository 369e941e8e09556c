#pragma once
// The image record a capture hands to the annotation editor (and a history
// re-edit hands to the history editor).

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "history/project_vocabulary.h"
#include "platform/types.h"

namespace velmora::history::captured_image_result {

struct CapturedImageResult {
  std::string session_id;
  std::string source_path;
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  double scale_factor = 1.0;
  std::string color_space;  // "srgb" or "display-p3"
  std::vector<history::project_vocabulary::ContentEdge> content_edges;  // left out of the JSON when empty
  platform::types::CaptureRequest target;

  core::json::Json to_json() const;
  bool operator==(const CapturedImageResult&) const = default;
};

}  // namespace velmora::history::captured_image_result
