#pragma once
// Renders an edited video beside its output and moves it into place.

#include "protocol/native_failure.h"
#include "video_edit_models/export_payload.h"
#include "video_edit_models/export_request.h"

namespace velmora::native::video_edit {

class VideoEditExporter {
 public:
  virtual ~VideoEditExporter() = default;
  virtual protocol::NativeResult<video_edit_models::VideoEditExportPayload> export_edit(
      const video_edit_models::ValidatedVideoEditExportRequest& request) const = 0;
};

}  // namespace velmora::native::video_edit
