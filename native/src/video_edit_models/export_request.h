#pragma once
// The edit request of export-edit, prepare-narration and transcribe-captions.

#include <expected>
#include <optional>
#include <string>

#include "core/json.h"
#include "protocol/video_edit_export_error.h"
#include "video_edit_models/edit_project.h"

namespace velmora::native::video_edit_models {

struct ValidatedVideoEditExportRequest;

struct VideoEditExportRequestDTO {
  std::string session_id;  // key "sessionId"
  VideoEditProjectDTO project;
  std::string output_path;

  // The request checked against its own paths, then its project validated for
  // that session and source. Path failures are invalidRequest; the project's
  // (invalidProject, invalidCrop) pass through. Touches no file.
  std::expected<ValidatedVideoEditExportRequest, protocol::VideoEditExportError> validated() const;

  static core::json::Result<VideoEditExportRequestDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const VideoEditExportRequestDTO&) const = default;
};

// The checked request that the export, narration and caption services take.
// The locations are the path texts as sent: nothing is resolved.
struct ValidatedVideoEditExportRequest {
  VideoEditExportRequestDTO request;
  std::string source_url;  // the recording; a later step may put a prepared copy here
  std::optional<std::string> camera_url;
  std::string output_url;

  bool operator==(const ValidatedVideoEditExportRequest&) const = default;
};

}  // namespace velmora::native::video_edit_models
