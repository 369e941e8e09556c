#pragma once
// Failures of reading a recording for the video editor.

namespace velmora::native::protocol {

enum class VideoAssetInspectionError {
  invalidAudioCapability,
  invalidMedia,
  missingVideo,
  invalidDuration,
  invalidDimensions,
  notComposable,
};

}  // namespace velmora::native::protocol
