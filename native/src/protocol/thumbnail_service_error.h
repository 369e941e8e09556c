#pragma once
// Failures of writing a history thumbnail.

namespace velmora::native::protocol {

enum class ThumbnailServiceError { invalidSource, unsupportedMedia, renderFailed, outputFailed };

}  // namespace velmora::native::protocol
