#pragma once
// Transcribes the chosen audio of an edit into caption cues.

#include <string>

#include "protocol/native_failure.h"
#include "video_edit_models/export_request.h"

namespace velmora::native::media_exports {

class CaptionService {
 public:
  virtual ~CaptionService() = default;
  // The CaptionSummary. `language` is "en-US" or "zh-CN", `role` "microphone",
  // "system" or "mixed".
  virtual protocol::NativeResult<core::json::Json> transcribe(const video_edit_models::ValidatedVideoEditExportRequest& request,
                                                         const std::string& language,
                                                         const std::string& role) const = 0;
};

}  // namespace velmora::native::media_exports
