/*
 * Pairs each reason for refusing a recording request with a fixed sentence, usable at compile
 * time. Nothing is formatted in, so the text does not say which display, window or value was
 * refused.
 */
#pragma once
// Refusals of a recording request (and of a system-audio sample request) while it
// is decoded and checked against the current displays and windows.

#include <string_view>

namespace velmora::native::protocol {

// windowNotFound and windowChanged are kept apart: the first says the window is gone, the second
// that it is no longer as it was when selected.
enum class RecordingRequestError {
  invalidEncoding,
  invalidSessionID,
  invalidGeometry,
  invalidOutputDirectory,
  displayNotFound,
  regionOutsideDisplay,
  unsupportedFrameRate,
  windowIDRequired,
  windowNotFound,
  windowChanged,
};

// A new reason needs a case here; without a default, a compiler can warn when one is absent.
constexpr std::string_view message(RecordingRequestError e) {
  switch (e) {
    case RecordingRequestError::invalidEncoding: return "The recording request could not be decoded.";
    case RecordingRequestError::invalidSessionID: return "The recording session identifier is invalid.";
    case RecordingRequestError::invalidGeometry: return "Recording geometry must contain finite, positive dimensions.";
    case RecordingRequestError::invalidOutputDirectory: return "The recording output directory is invalid.";
    case RecordingRequestError::displayNotFound: return "The selected display is no longer available.";
    case RecordingRequestError::regionOutsideDisplay: return "The recording region must stay within its display.";
    case RecordingRequestError::unsupportedFrameRate: return "The recording frame rate must be 15, 30, or 60 FPS.";
    case RecordingRequestError::windowIDRequired: return "Window recording requires a selected window.";
    case RecordingRequestError::windowNotFound: return "The selected window is no longer available.";
    case RecordingRequestError::windowChanged: return "The selected window changed before recording started.";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

}  // namespace velmora::native::protocol
