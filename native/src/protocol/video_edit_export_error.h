#pragma once
// Failures of an edit export. The first three are faults of the request, the
// rest faults of the work; the reply tells them apart.

namespace velmora::native::protocol {

enum class VideoEditExportError {
  invalidRequest,
  invalidProject,
  invalidCrop,
  invalidMedia,
  compositionFailed,
  exportFailed,
};

}  // namespace velmora::native::protocol
