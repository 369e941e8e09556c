#pragma once
// Failures of reading a recording for the video editor.

namespace velmora::native::video_edit {

enum class VideoAssetInspectionError {
  invalidAudioCapability,
  invalidMedia,
  missingVideo,
  invalidDuration,
  invalidDimensions,
  notComposable,
};

}  // namespace velmora::native::video_edit
