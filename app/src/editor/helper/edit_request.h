#pragma once
// The edit request file: how a whole project reaches the helper for
// `export-edit`, `prepare-narration` and `transcribe-captions`. It is written
// beside the requested output, in the session's `exports` folder, as
// `.velmora-edit-request-<uuid>.json` (mode 0600, created exclusively, synced
// before the helper starts) and removed when the job ends, whatever the outcome.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/bounded_run.h"
#include "editor/types/project.h"

namespace velmora::editor::helper {

inline constexpr std::size_t kEditRequestLimitBytes = 4'194'304;

// {sessionId, project, outputPath}, compact; refused unless the project is
// valid for its session and the output is a new MP4 in that session's `exports`.
std::expected<std::string, platform::VideoEditorProviderError> encode_export_request(std::string_view session_id,
                                                                           const types::VideoEditProject& project,
                                                                           const std::filesystem::path& output);

class OwnedExportRequest {
 public:
  // Writes `bytes` to a new request file in the output's folder.
  static std::expected<OwnedExportRequest, platform::VideoEditorProviderError> create(const std::filesystem::path& output,
                                                                            std::string_view bytes);
  OwnedExportRequest(OwnedExportRequest&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  OwnedExportRequest& operator=(OwnedExportRequest&&) = delete;
  OwnedExportRequest(const OwnedExportRequest&) = delete;
  // Removes the file; a failure to remove is ignored.
  ~OwnedExportRequest();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit OwnedExportRequest(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace velmora::editor::helper
