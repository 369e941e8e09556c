#pragma once
// Prepares (or takes from its cache) the noise-reduced, ducked narration audio
// of an edit.

#include "cli/native_failure.h"
#include "video_edit/video_edit_exporter.h"

namespace velmora::native::media_exports {

class NarrationAudioService {
 public:
  virtual ~NarrationAudioService() = default;
  // Checks the edit request, then prepares: the NativeExportPayload.
  virtual cli::NativeResult<core::json::Json> prepare(const video_edit::VideoEditExportRequest& request) const = 0;
};

class UnavailableNarrationAudioService final : public NarrationAudioService {
 public:
  cli::NativeResult<core::json::Json> prepare(const video_edit::VideoEditExportRequest&) const override {
    return cli::unavailable<core::json::Json>();
  }
};

}  // namespace velmora::native::media_exports
