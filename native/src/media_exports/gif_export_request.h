#pragma once
// The export-gif request as received, and its checks: a rendered MP4 in a
// session's exports folder becomes a GIF beside it.

#include <expected>
#include <string>
#include <string_view>

#include "core/json.h"
#include "protocol/gif_export_error.h"

namespace velmora::native::media_exports {

struct ValidatedGifExportRequest {
  std::string source_path;
  std::string output_path;
};

struct GifExportRequestDTO {
  std::string session_id;
  std::string source_path;
  std::string output_path;
  std::string preset;

  // Reads nothing from the disk; any failed check is invalidRequest.
  std::expected<ValidatedGifExportRequest, protocol::GifExportError> validated() const;

  static core::json::Result<GifExportRequestDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
};

// True when the text is already an absolute path in standard form: no empty
// or "." components, no trailing separator, no leading tilde.
bool is_standard_absolute_path(std::string_view path);

}  // namespace velmora::native::media_exports
