#pragma once
// Failures of a GIF export. The first two are faults of the request, the rest
// faults of the work.

namespace velmora::native::protocol {

enum class GifExportError { invalidRequest, durationLimitExceeded, invalidMedia, outputTooLarge, exportFailed };

}  // namespace velmora::native::protocol
