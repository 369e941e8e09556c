#include "editor/commands/stored_project_check.h"

#include "core/uuid.h"

namespace velmora::editor::commands::blocking {

std::expected<void, CommandError> validate_against_stored(const VideoEditorService& editor,
                                                          std::string_view session_id,
                                                          const types::VideoEditProject& project) {
  if (!core::Uuid::parse(session_id) || project.overlays.size() > kCheckedOverlayLimit ||
      project.clips.size() > kCheckedClipLimit)
    return std::unexpected(invalid_editing_source());
  auto stored = editor.edit_store().load(session_id);
  if (!stored) return std::unexpected(map_editor_session_error(stored.error()));
  if (stored->source != project.source) return std::unexpected(invalid_editing_source());
  const std::filesystem::path folder = stored->source.path.value.parent_path();
  if (folder.empty() || !project.validate(session_id, folder)) return std::unexpected(invalid_editing_source());
  return {};
}

}  // namespace velmora::editor::commands::blocking
