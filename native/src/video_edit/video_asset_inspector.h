#pragma once
// Reads duration, size and audio roles of a recording for the video editor.

#include "cli/native_failure.h"
#include "cli/request_decoding.h"

namespace velmora::native::video_edit {

// Its members and checks arrive with this service.
using VideoAssetInspectionRequest = cli::JsonObjectRequest;

class VideoAssetInspector {
 public:
  virtual ~VideoAssetInspector() = default;
  // Checks the request, then reads the recording: the NativeInspectionPayload.
  virtual cli::NativeResult<core::json::Json> inspect(const VideoAssetInspectionRequest& request) const = 0;
};

class UnavailableVideoAssetInspector final : public VideoAssetInspector {
 public:
  cli::NativeResult<core::json::Json> inspect(const VideoAssetInspectionRequest&) const override {
    return cli::unavailable<core::json::Json>();
  }
};

}  // namespace velmora::native::video_edit
