#pragma once
// What a confirmed screenshot answers the overlay page, and the last bookkeeping
// step that the frozen crop and the live capture share.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture_state.h"
#include "capture/content_edges.h"
#include "platform/desktop.h"
#include "platform/types.h"

namespace velmora::capture::capture_result {

struct CapturedImageResult {
  std::string session_id;
  std::string source_path;
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  double scale_factor = 0;
  std::string color_space;
  std::optional<std::vector<content_edges::ContentEdge>> content_edges;  // left out when none or empty
  platform::types::CaptureRequest target;

  core::json::Json to_json() const;
};

// Removes a screenshot session a failed capture created; its result is of no use
// to the page, which already gets the capture's own error. Blocking.
void remove_session(capture::CaptureState& state, std::string_view session_id);

// Ends the operation of a finished capture. When that fails the session and its
// captured target go too, and the operation's error is returned. Blocking.
std::expected<void, bridge::CommandError> finish_completed_capture(capture::CaptureState& state,
                                                                     std::string_view operation_id,
                                                                     std::string_view session_id);

// The page's form of a helper failure (the helper's own sentence for its errors).
bridge::CommandError from_provider_error(const platform::desktop::CaptureProviderError& error);

// "Screen capture was cancelled.", as the capture operations report it.
bridge::CommandError capture_cancelled();

}  // namespace velmora::capture::capture_result
