/*
 * Builds the JSON answer for a captured image and settles how a finished capture ends.
 * finish_completed_capture closes the operation and, if that fails, removes the session and target
 * stored for it, so an error does not leave a kept result behind. The remaining functions put
 * failures into the error form the bridge answers with.
 */
#include "capture/capture_result.h"

namespace velmora::capture::capture_result {

using core::json::Json;

Json CapturedImageResult::to_json() const {
  Json out = Json::object();
  out["sessionId"] = session_id;
  out["sourcePath"] = source_path;
  out["widthPixels"] = width_pixels;
  out["heightPixels"] = height_pixels;
  out["scaleFactor"] = scale_factor;
  out["colorSpace"] = color_space;
  if (content_edges && !content_edges->empty()) {
    Json edges = Json::array();
    for (const auto& edge : *content_edges) edges.push_back(edge.to_json());
    out["contentEdges"] = std::move(edges);
  }
  out["target"] = target.to_json();
  return out;
}

void remove_session(capture::CaptureState& state, std::string_view session_id) { (void)state.sessions.cleanup(session_id); }

std::expected<void, bridge::CommandError> finish_completed_capture(capture::CaptureState& state,
                                                                     std::string_view operation_id,
                                                                     std::string_view session_id) {
  auto finished = state.capture_operations.finish_operation(operation_id);
  if (finished) return {};
  // Both removal results are ignored, so the error returned is the operation's own.
  remove_session(state, session_id);
  (void)state.captured_targets.remove(session_id);
  return std::unexpected(session::to_command_error(finished.error()));
}

bridge::CommandError from_provider_error(const platform::desktop::CaptureProviderError& error) {
  auto parts = platform::desktop::to_command_error(error);
  // The helper's code arrives as a word, so every enum value is turned into its word and compared.
  // A word that matches none stays internal. The cast relies on the values running from 0 to
  // kPublicErrorCodeCount - 1.
  auto code = bridge::PublicErrorCode::internal;
  for (int i = 0; i < bridge::kPublicErrorCodeCount; ++i) {
    auto candidate = static_cast<bridge::PublicErrorCode>(i);
    if (bridge::word(candidate) == parts.code) code = candidate;
  }
  return bridge::CommandError(code, std::move(parts.message), parts.recoverable);
}

bridge::CommandError capture_cancelled() {
  return bridge::CommandError(bridge::PublicErrorCode::capture_unavailable, "Screen capture was cancelled.", true);
}

}  // namespace velmora::capture::capture_result
