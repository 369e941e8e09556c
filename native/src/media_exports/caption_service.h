#pragma once
// Transcribes the chosen audio of an edit into caption cues.

#include <string>

#include "cli/native_failure.h"
#include "video_edit/video_edit_exporter.h"

namespace velmora::native::media_exports {

class CaptionService {
 public:
  virtual ~CaptionService() = default;
  // Checks the edit request, then transcribes: the CaptionSummary. `language`
  // is "en-US" or "zh-CN", `role` "microphone", "system" or "mixed".
  virtual cli::NativeResult<core::json::Json> transcribe(const video_edit::VideoEditExportRequest& request,
                                                         const std::string& language,
                                                         const std::string& role) const = 0;
};

class UnavailableCaptionService final : public CaptionService {
 public:
  cli::NativeResult<core::json::Json> transcribe(const video_edit::VideoEditExportRequest&, const std::string&,
                                                 const std::string&) const override {
    return cli::unavailable<core::json::Json>();
  }
};

}  // namespace velmora::native::media_exports
