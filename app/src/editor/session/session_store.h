#pragma once
// VideoEditSessionStore keeps a completed recording's edit project on disk,
// beside the recording, with the record of its last render and the folder of
// rendered exports. Everything lives in the session folder `<root>/<id>`:
//   edit-project.json   the project, replaced only by a save of a higher revision
//   last-render.json    the last rendered MP4
//   exports/            rendered files, named by allocate_export / allocate_gif_export
//
// Every call blocks on the file system (run it on the blocking pool, never on
// the GTK main thread) and keeps nothing between calls except the per-session
// write locks: saves and render writes of one session are serialised from the
// revision read to the rename, so two saves can neither tear one temp file nor
// both pass the revision check.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "editor/session/render_record.h"
#include "editor/session/session_error.h"
#include "editor/types/project.h"

namespace velmora::editor::session {

inline constexpr std::size_t kProjectLimitBytes = 2'097'152;  // the final line feed included
inline constexpr std::size_t kRenderLimitBytes = 65'536;

class VideoEditSessionStore {
 public:
  explicit VideoEditSessionStore(std::filesystem::path recordings_root);

  SessionResult<std::filesystem::path> resolve_session_directory(std::string_view session_id) const;
  SessionResult<types::VideoEditProject> load(std::string_view session_id) const;
  static SessionResult<types::VideoEditProject> load_from_directory(std::string_view session_id,
                                                                     const std::filesystem::path& folder);
  // Writes the project when its revision is above the stored one; an equal
  // revision with equal content succeeds without writing.
  SessionResult<void> save(const types::VideoEditProject& project) const;

  SessionResult<VideoEditRender> load_render(std::string_view session_id) const;
  SessionResult<void> persist_render(std::string_view session_id, const VideoEditRender& render) const;
  static SessionResult<void> validate_render(const std::filesystem::path& folder, const VideoEditRender& render);

  // A path in `exports` that names nothing yet; nothing is created there.
  SessionResult<std::filesystem::path> allocate_export(std::string_view session_id) const;
  SessionResult<std::filesystem::path> allocate_gif_export(std::string_view session_id) const;

  const std::filesystem::path& root() const { return root_; }

 private:
  struct Locks {
    std::mutex mutex;  // guards `by_folder`
    std::map<std::string, std::weak_ptr<std::mutex>> by_folder;
  };

  // The write lock of one session folder, alive while someone holds it.
  std::shared_ptr<std::mutex> lock_for(const std::filesystem::path& folder) const;
  SessionResult<std::filesystem::path> allocate(std::string_view session_id, std::string_view prefix,
                                                std::string_view extension) const;

  std::filesystem::path root_;
  std::shared_ptr<Locks> locks_;  // shared by copies of the store
};

}  // namespace velmora::editor::session
