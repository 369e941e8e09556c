/*
 * Pairs each reason for refusing a video inspection request with a fixed sentence, usable at
 * compile time.
 */
#pragma once
// Refusals of a video inspection request before the recording is opened.

#include <string_view>

namespace velmora::native::protocol {

enum class VideoAssetInspectionRequestError { invalidEncoding, invalidSessionID, invalidSourcePath };

// Without a default, a compiler can warn when a new reason has no case.
constexpr std::string_view message(VideoAssetInspectionRequestError e) {
  switch (e) {
    case VideoAssetInspectionRequestError::invalidEncoding: return "The video inspection request could not be decoded.";
    case VideoAssetInspectionRequestError::invalidSessionID: return "The video edit session identifier is invalid.";
    case VideoAssetInspectionRequestError::invalidSourcePath: return "The video edit source path is invalid.";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

}  // namespace velmora::native::protocol
