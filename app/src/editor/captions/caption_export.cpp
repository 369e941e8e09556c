/*
 * Runs the shared caption checks on the project and, only once they pass, writes its captions to
 * the destination; a failed check returns its own error and the write is not reached.
 */
#include "editor/captions/caption_export.h"

#include "editor/captions/srt_export.h"
#include "editor/captions/validate_project.h"

namespace velmora::editor::captions {

asio::awaitable<std::expected<void, commands::CommandError>> export_video_captions(
    commands::EditorJobContext& context, std::string session_id, types::VideoEditProject project,
    std::filesystem::path destination) {
  auto checked = co_await validate_project(context, std::move(session_id), project);
  if (!checked) co_return std::unexpected(checked.error());
  co_return blocking::save_srt(project, destination);
}

}  // namespace velmora::editor::captions
