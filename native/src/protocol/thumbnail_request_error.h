/*
 * Pairs each reason for refusing a thumbnail request with a fixed sentence, usable at compile
 * time.
 */
#pragma once
// Refusals of a thumbnail request while it is decoded and checked.

#include <string_view>

namespace velmora::native::protocol {

enum class ThumbnailRequestError { invalidEncoding, unsupportedSchema, unsafePath, invalidPixelSize, invalidTime };

// The size and time limits are written out in the text, so a change to the limits must be repeated
// here.
constexpr std::string_view message(ThumbnailRequestError e) {
  switch (e) {
    case ThumbnailRequestError::invalidEncoding: return "The thumbnail request is not valid JSON.";
    case ThumbnailRequestError::unsupportedSchema: return "The thumbnail request schema is unsupported.";
    case ThumbnailRequestError::unsafePath: return "Thumbnail paths must be safe absolute paths.";
    case ThumbnailRequestError::invalidPixelSize: return "Thumbnail size must be between 32 and 1024 pixels.";
    case ThumbnailRequestError::invalidTime: return "Thumbnail time must be between 0 and 604800000 milliseconds.";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

}  // namespace velmora::native::protocol
