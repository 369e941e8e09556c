/*
 * Answers a request for automatic zooms on a project the caller sends, which may differ from the
 * stored one in its edits but not in its source. The id and size checks come first, so a request
 * they refuse costs no file access.
 */
#include "editor/auto_focus/auto_focus_command.h"

#include "core/uuid.h"
#include "editor/auto_focus/auto_focus.h"

namespace velmora::editor::auto_focus {

commands::CommandError focus_request_invalid() {
  return {velmora::bridge::PublicErrorCode::invalid_target, "The focus request is invalid.", true};
}

asio::awaitable<std::expected<types::VideoEditProject, commands::CommandError>> generate_video_auto_focus(
    commands::EditorJobContext& context, std::string session_id, types::VideoEditProject project, double scale,
    bool follow_cursor) {
  if (!core::Uuid::parse(session_id) || project.clips.size() > kClipLimit || project.overlays.size() > kOverlayLimit)
    co_return std::unexpected(focus_request_invalid());
  auto stored = co_await commands::load_project(context, session_id);
  if (!stored) co_return std::unexpected(stored.error());
  const auto folder = stored->source.path.value.parent_path();
  // The folder comes from the stored project, not from the one sent in, and both the input and the
  // result of `generate` are validated against it.
  if (stored->source != project.source || folder.empty() || !project.validate(session_id, folder))
    co_return std::unexpected(focus_request_invalid());
  auto events = commands::blocking::load_interactions(context.service.recordings(), session_id);
  if (!events) co_return std::unexpected(events.error());
  auto focused = generate(project, *events, follow_cursor, scale);
  if (!focused || !focused->validate(session_id, folder)) co_return std::unexpected(focus_request_invalid());
  co_return std::move(*focused);
}

}  // namespace velmora::editor::auto_focus
