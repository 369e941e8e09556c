/*
 * Writes the record of a captured image as a JSON object: plain values go in directly, while the
 * content edges and the target are converted by their own to_json.
 */
#include "history/captured_image_result.h"

namespace velmora::history::captured_image_result {

core::json::Json CapturedImageResult::to_json() const {
  core::json::Json out = core::json::Json::object();
  out["sessionId"] = session_id;
  out["sourcePath"] = source_path;
  out["widthPixels"] = width_pixels;
  out["heightPixels"] = height_pixels;
  out["scaleFactor"] = scale_factor;
  out["colorSpace"] = color_space;
  if (!content_edges.empty()) {
    core::json::Json edges = core::json::Json::array();
    for (const auto& edge : content_edges) edges.push_back(edge.to_json());
    out["contentEdges"] = std::move(edges);
  }
  out["target"] = target.to_json();
  return out;
}

}  // namespace velmora::history::captured_image_result
