#pragma once
// Prepares (or takes from its cache) the noise-reduced, ducked narration audio
// of an edit.

#include "cli/native_failure.h"
#include "video_edit_models/export_payload.h"
#include "video_edit_models/export_request.h"

namespace velmora::native::media_exports {

class NarrationAudioService {
 public:
  virtual ~NarrationAudioService() = default;
  virtual cli::NativeResult<video_edit_models::VideoEditExportPayload> prepare(
      const video_edit_models::ValidatedVideoEditExportRequest& request) const = 0;
};

// Until narration preparation lands, a request that passed every check ends here.
class UnavailableNarrationAudioService final : public NarrationAudioService {
 public:
  cli::NativeResult<video_edit_models::VideoEditExportPayload> prepare(
      const video_edit_models::ValidatedVideoEditExportRequest&) const override {
    return std::unexpected(cli::NativeFailure{video_edit::VideoEditExportError::exportFailed});
  }
};

}  // namespace velmora::native::media_exports
