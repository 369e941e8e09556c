/*
 * Decides whether a project sent by a caller may be used in place of the stored one. Size and id
 * limits come first, then the stored project is loaded, and matches_stored compares the two.
 */
#include "editor/commands/stored_project_check.h"

#include "core/uuid.h"

namespace velmora::editor::commands {

bool within_checked_limits(std::string_view session_id, const types::VideoEditProject& project) {
  // The limits are inclusive: 2,048 overlays pass and 2,049 do not.
  return core::Uuid::parse(session_id) && project.overlays.size() <= kCheckedOverlayLimit &&
         project.clips.size() <= kCheckedClipLimit;
}

std::expected<void, CommandError> matches_stored(const types::VideoEditProject& stored, std::string_view session_id,
                                                 const types::VideoEditProject& project) {
  // The folder comes from the stored project, so the sent project is validated against a location
  // it did not choose itself.
  const std::filesystem::path folder = stored.source.path.value.parent_path();
  if (stored.source != project.source || folder.empty() || !project.validate(session_id, folder))
    return std::unexpected(invalid_editing_source());
  return {};
}

namespace blocking {

std::expected<void, CommandError> validate_against_stored(const VideoEditorService& editor,
                                                          std::string_view session_id,
                                                          const types::VideoEditProject& project) {
  // Checked before the load, so a malformed id or an oversized project costs no file read.
  if (!within_checked_limits(session_id, project)) return std::unexpected(invalid_editing_source());
  auto stored = editor.edit_store().load(session_id);
  if (!stored) return std::unexpected(map_editor_session_error(stored.error()));
  return matches_stored(*stored, session_id, project);
}

}  // namespace blocking
}  // namespace velmora::editor::commands
