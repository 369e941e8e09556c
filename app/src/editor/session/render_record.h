#pragma once
// `last-render.json`: the last rendered MP4 of a project, so the editor can
// hand it out again instead of rendering the same revision twice.

#include <cstdint>
#include <string>

#include "core/json.h"
#include "editor/types/file_path.h"
#include "editor/types/read_error.h"

namespace velmora::editor::session {

struct VideoEditRender {
  std::uint32_t schema_version = 1;
  std::uint64_t project_revision = 0;
  types::FilePath path;  // in the session's exports folder
  std::uint64_t duration_ms = 0;
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  std::uint64_t size_bytes = 0;

  bool operator==(const VideoEditRender&) const = default;
};

// All seven members required, of their types; other members ignored. The text
// is parsed strictly, so a member named twice is refused.
types::ReadResult<VideoEditRender> read_render(std::string_view text);
// Compact, in member order; fails only for a path that is not UTF-8.
types::ReadResult<std::string> write_render(const VideoEditRender& render);

}  // namespace velmora::editor::session
