#include "editor/captions/validate_project.h"

#include "core/uuid.h"

namespace velmora::editor::captions {

std::expected<void, commands::CommandError> matches_stored(const types::VideoEditProject& stored,
                                                           std::string_view session_id,
                                                           const types::VideoEditProject& project) {
  const auto folder = stored.source.path.value.parent_path();
  if (stored.source != project.source || folder.empty() || !project.validate(session_id, folder))
    return std::unexpected(commands::invalid_editing_source());
  return {};
}

asio::awaitable<std::expected<void, commands::CommandError>> validate_project(commands::EditorJobContext& context,
                                                                            std::string session_id,
                                                                            const types::VideoEditProject& project) {
  if (!core::Uuid::parse(session_id) || project.overlays.size() > kMaxOverlays || project.clips.size() > kMaxClips)
    co_return std::unexpected(commands::invalid_editing_source());
  auto stored = co_await commands::load_project(context, session_id);
  if (!stored) co_return std::unexpected(stored.error());
  co_return matches_stored(*stored, session_id, project);
}

}  // namespace velmora::editor::captions
