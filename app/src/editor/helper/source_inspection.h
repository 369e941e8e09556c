#pragma once
// Inspection of a recording's share video before a new edit project is made
// from it: the helper's `inspect-edit-source` answers its duration, size and
// audio tracks.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "platform/bounded_run.h"
#include "editor/types/records.h"
#include "recording/types/settings.h"

namespace velmora::editor::helper {

using InspectionResult = std::expected<types::VideoEditSource, platform::VideoEditorProviderError>;

class VideoSourceInspector {
 public:
  virtual ~VideoSourceInspector() = default;
  // The source of a new project: the helper's answer for `source`, the codec
  // from `settings`, no camera.
  virtual asio::awaitable<InspectionResult> inspect_source(std::string session_id, std::filesystem::path source,
                                                           recording::types::RecordingSettings settings) = 0;
};

// Runs the helper executable at `helper` once per inspection (20 s at most).
class HelperSourceInspector final : public VideoSourceInspector {
 public:
  explicit HelperSourceInspector(std::filesystem::path helper) : helper_(std::move(helper)) {}
  asio::awaitable<InspectionResult> inspect_source(std::string session_id, std::filesystem::path source,
                                                   recording::types::RecordingSettings settings) override;

 private:
  std::filesystem::path helper_;
};

// The request JSON; refused unless the path is the session's own
// `recording.mp4` (absolute, no "..", in a folder named by the session id).
std::expected<std::string, platform::VideoEditorProviderError> encode_inspection_request(
    std::string_view session_id, const std::filesystem::path& source, const recording::types::RecordingSettings& settings);

// The inspected source from a run that exited with status 0.
InspectionResult decode_inspection_response(std::string_view output, std::string_view session_id,
                                            const std::filesystem::path& source,
                                            const recording::types::RecordingSettings& settings);

}  // namespace velmora::editor::helper
