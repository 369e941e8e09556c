#pragma once
// VideoEditorService: the one video editor object of the application, shared by
// every editor command for the life of the process. It holds the edit project
// store, the recording sessions it reads, the locks that keep loads and media
// jobs one at a time, and the registries of cancellable jobs.

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "core/async.h"
#include "editor/commands/completed_recording.h"
#include "editor/commands/editor_errors.h"
#include "editor/commands/media_preparations.h"
#include "editor/interactions/interaction_events.h"
#include "editor/session/session_store.h"
#include "recording/session/session_store.h"

namespace velmora::editor::commands {

class VideoEditorService {
 public:
  // `private_folders` are the application's own data and cache folders, which
  // no export may write into; without them the folder above `recordings_root`.
  explicit VideoEditorService(const std::filesystem::path& recordings_root,
                              std::vector<std::filesystem::path> private_folders = {});
  VideoEditorService(const VideoEditorService&) = delete;
  VideoEditorService& operator=(const VideoEditorService&) = delete;

  const session::VideoEditSessionStore& edit_store() const { return edit_store_; }
  const recording::session::RecordingSessionStore& recordings() const { return recordings_; }
  const std::vector<std::filesystem::path>& private_folders() const { return private_folders_; }

  // One load at a time for the whole application, so two windows opening the
  // same new recording cannot both create its project.
  const std::shared_ptr<core::async::AsyncMutex>& load_lock() const { return load_lock_; }
  // Held by every render, export, caption and narration job for its whole run.
  const std::shared_ptr<core::async::AsyncMutex>& export_lock() const { return export_lock_; }

  MediaPreparations& narration_jobs() { return narration_jobs_; }
  MediaPreparations& caption_jobs() { return caption_jobs_; }
  MediaPreparations& export_jobs() { return export_jobs_; }

  // Renders given to the share picker or the clipboard: someone outside may
  // still read them, so a newer render never removes them.
  void mark_handed_off(const std::filesystem::path& render);
  bool handed_off(const std::filesystem::path& render) const;

 private:
  session::VideoEditSessionStore edit_store_;
  recording::session::RecordingSessionStore recordings_;
  std::vector<std::filesystem::path> private_folders_;
  std::shared_ptr<core::async::AsyncMutex> load_lock_ = core::async::AsyncMutex::create();
  std::shared_ptr<core::async::AsyncMutex> export_lock_ = core::async::AsyncMutex::create();
  MediaPreparations narration_jobs_;
  MediaPreparations caption_jobs_;
  MediaPreparations export_jobs_;
  mutable std::mutex handed_off_mutex_;
  std::set<std::filesystem::path> handed_off_;
};

namespace blocking {

// Stores `project` for the completed recording `session_id` under the revision
// rule and answers what is stored afterwards. The project must name this
// recording's whole source: a project built for another recording, or for
// this one before its files changed, is refused rather than stored.
std::expected<types::VideoEditProject, CommandError> save_video_project_with(
    const recording::session::RecordingSessionStore& recordings, const session::VideoEditSessionStore& edits,
    std::string_view session_id, const types::VideoEditProject& project);

// The recorded interaction events of the completed recording `session_id`.
std::expected<std::vector<interactions::VideoInteractionEvent>, CommandError> load_interactions(
    const recording::session::RecordingSessionStore& recordings, std::string_view session_id);

}  // namespace blocking
}  // namespace velmora::editor::commands
