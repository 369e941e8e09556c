/*
 * Pairs each reason for refusing a capture request with a fixed sentence, usable at compile time.
 */
#pragma once
// Refusals of a capture request, before any pixel is taken or any file created.

#include <string_view>

namespace velmora::native::protocol {

enum class CaptureRequestError {
  invalidEncoding,
  invalidGeometry,
  invalidOutputPath,
  displayNotFound,
  windowIDRequired,
  windowChanged,
  regionOutsideDisplay,
};

// The returned views point at string literals, so they stay valid for the whole run. A new reason
// needs its own case here, which a compiler can warn about because there is no default.
constexpr std::string_view message(CaptureRequestError e) {
  switch (e) {
    case CaptureRequestError::invalidEncoding: return "The capture request could not be decoded.";
    case CaptureRequestError::invalidGeometry: return "Capture geometry must contain finite, positive dimensions.";
    case CaptureRequestError::invalidOutputPath: return "The native capture output must be an absolute PNG path.";
    case CaptureRequestError::displayNotFound: return "The selected display is no longer available.";
    case CaptureRequestError::windowIDRequired: return "A window capture requires a window identifier.";
    case CaptureRequestError::windowChanged: return "The selected window moved or resized. Select it again.";
    case CaptureRequestError::regionOutsideDisplay: return "The selected region must stay within its display.";
  }
  // Only a value cast from outside the enumerators gets this empty text.
  return "";
}

}  // namespace velmora::native::protocol
