/*
 * Holds the state the editor commands share, and saves projects and reads interaction events for
 * completed recordings. Both blocking functions first call load_completed and go no further when
 * it fails. Errors of the edit store and of the event loader are mapped to CommandError before
 * they leave.
 */
#include "editor/commands/video_editor_service.h"

#include "core/try.h"

namespace velmora::editor::commands {

VideoEditorService::VideoEditorService(const std::filesystem::path& recordings_root,
                                       std::vector<std::filesystem::path> private_folders)
    : edit_store_(recordings_root), recordings_(recordings_root.string()), private_folders_(std::move(private_folders)) {
  // With a root of /data/app/recordings and no folders given, /data/app becomes the one private
  // folder.
  if (private_folders_.empty()) private_folders_.push_back(recordings_root.parent_path());
}

// Entries are never taken out, so a render stays marked for the life of the service; marking it
// twice changes nothing. Lookup compares paths as written, so both sides must use the same
// spelling.
void VideoEditorService::mark_handed_off(const std::filesystem::path& render) {
  std::lock_guard lock(handed_off_mutex_);
  handed_off_.insert(render);
}

bool VideoEditorService::handed_off(const std::filesystem::path& render) const {
  std::lock_guard lock(handed_off_mutex_);
  return handed_off_.contains(render);
}

namespace blocking {

namespace {

std::expected<types::VideoEditProject, CommandError> read_back(const session::VideoEditSessionStore& edits,
                                                               std::string_view session_id) {
  auto folder = edits.resolve_session_directory(session_id);
  if (!folder) return std::unexpected(map_editor_session_error(folder.error()));
  auto stored = session::VideoEditSessionStore::load_from_directory(session_id, *folder);
  if (!stored) return std::unexpected(map_editor_session_error(stored.error()));
  return std::move(*stored);
}

}  // namespace

// Saves in a fixed order: recording, session id, stored source, then the write. Nothing is written
// until the checks before it have passed.
std::expected<types::VideoEditProject, CommandError> save_video_project_with(
    const recording::session::RecordingSessionStore& recordings, const session::VideoEditSessionStore& edits,
    std::string_view session_id, const types::VideoEditProject& project) {
  VELMORA_TRY_VOID(load_completed(recordings, session_id));
  if (project.source.session_id != session_id) return std::unexpected(project_of_another_session());
  // The whole source, not just its session id: a project whose source differs
  // from the stored one would re-point later exports at other media.
  auto folder = edits.resolve_session_directory(session_id);
  if (!folder) return std::unexpected(map_editor_session_error(folder.error()));
  auto stored = session::VideoEditSessionStore::load_from_directory(session_id, *folder);
  if (stored && stored->source != project.source) return std::unexpected(project_of_another_session());
  // Missing is the one load error that lets the save go on, as the first save of a session. Any
  // other error stops here, so a stored project that cannot be read is not overwritten.
  if (!stored && stored.error().kind != session::VideoEditSessionErrorKind::Missing)
    return std::unexpected(map_editor_session_error(stored.error()));
  if (auto saved = edits.save(project); !saved) return std::unexpected(map_editor_session_error(saved.error()));
  // The answer is loaded from the store again rather than echoed from the argument; the renderer
  // takes the revision from this result.
  return read_back(edits, session_id);
}

std::expected<std::vector<interactions::VideoInteractionEvent>, CommandError> load_interactions(
    const recording::session::RecordingSessionStore& recordings, std::string_view session_id) {
  const auto recording = VELMORA_TRY(load_completed(recordings, session_id));
  // The session folder is used twice: to build the path of the event file and as the folder handed
  // to the loader.
  const std::filesystem::path folder(recording.paths.session_dir);
  auto events = interactions::blocking::load_interaction_events(folder / "interaction-events.jsonl", folder,
                                                                recording.manifest.active_duration_ms);
  if (!events) return std::unexpected(interactions::map_interaction_event_error(events.error()));
  return std::move(*events);
}

}  // namespace blocking
}  // namespace velmora::editor::commands
