#pragma once
// Renders an edited video beside its output and moves it into place.

#include "cli/native_failure.h"
#include "cli/request_decoding.h"

namespace velmora::native::video_edit {

// Its members and checks arrive with this service.
using VideoEditExportRequest = cli::JsonObjectRequest;

class VideoEditExporter {
 public:
  virtual ~VideoEditExporter() = default;
  // Checks the request, then exports: the NativeExportPayload.
  virtual cli::NativeResult<core::json::Json> export_edit(const VideoEditExportRequest& request) const = 0;
};

class UnavailableVideoEditExporter final : public VideoEditExporter {
 public:
  cli::NativeResult<core::json::Json> export_edit(const VideoEditExportRequest&) const override {
    return cli::unavailable<core::json::Json>();
  }
};

}  // namespace velmora::native::video_edit
