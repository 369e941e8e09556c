#pragma once
// A capture request and its check against a fresh listing, before any pixel is
// taken or any file is created.

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "models/capture_model.h"
#include "protocol/capture_request_error.h"

namespace velmora::native::models {

enum class CaptureKind { region, window, display };

struct NativeCaptureRequest {
  CaptureKind kind = CaptureKind::region;
  std::string display_id;
  std::optional<std::string> window_id;
  Rect rect_points;
  std::string output_path;
  bool exclude_parent_application = false;

  Json to_json() const;
  static JsonResult<NativeCaptureRequest> from_json(const Json& value, std::string_view path);
  bool operator==(const NativeCaptureRequest& other) const;
};

struct ValidatedCaptureRequest {
  NativeCaptureRequest request;
  DisplayInfo display;
  Rect source_rect_points;  // relative to the display's top-left, on its pixel grid
  Size output_pixel_size;

  bool operator==(const ValidatedCaptureRequest&) const = default;
};

// Geometry, output path, display, then the kind's own rule; the first failure
// decides. A window rectangle too large for a 64-bit pixel size is refused as
// invalidGeometry.
std::expected<ValidatedCaptureRequest, protocol::CaptureRequestError> validated(const NativeCaptureRequest& request,
                                                                      std::span<const DisplayInfo> displays);

// For window requests: the live window must still be the one the user picked,
// on the same display, on screen, eligible, and within 0.5 points of the
// requested frame. Other kinds always pass.
std::expected<void, protocol::CaptureRequestError> validate_current_window(const NativeCaptureRequest& request,
                                                                 const std::optional<WindowInfo>& window);

}  // namespace velmora::native::models
