#pragma once
// RecordingSessionStore: the recording session folders under the data folder's
// `recordings`. Every operation does blocking file work: call it off the main
// thread.

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/poisonable_mutex.h"
#include "recording/session/event_journal.h"
#include "recording/session/manifest.h"
#include "recording/session/recovery_audit.h"

namespace velmora::recording::session {

class RecordingSessionStore {
 public:
  explicit RecordingSessionStore(std::string root);

  const std::string& root() const { return root_; }
  SessionResult<RecordingSessionPaths> paths(std::string_view session_id) const;

  struct Created {
    RecordingSessionPaths paths;
    RecordingManifest manifest;
  };
  // A new folder with its segments folder, process lock, empty journal and
  // first manifest. A step that fails leaves what earlier steps made.
  SessionResult<Created> create(platform::types::CaptureRequest target, types::RecordingSettings settings);
  SessionResult<RecordingSessionPaths> get(std::string_view session_id) const;
  // Removes the folder without following any link inside it; a link in its
  // place is removed as a link.
  SessionResult<void> discard(std::string_view session_id);
  // Stores a new state: journal line first, then manifest.json (revision rule).
  SessionResult<void> persist(const RecordingManifest& manifest);

  SessionResult<void> mark_recovery_pending(std::string_view session_id);
  SessionResult<void> clear_active_lock(std::string_view session_id);
  SessionResult<void> clear_recovery_marker(std::string_view session_id);
  SessionResult<void> checkpoint_completed_event_journal(std::string_view session_id);

  // The recovery audit (recovery_audit.cpp). Only mark_recovered writes.
  // Current manifests of every recoverable session, newest first.
  SessionResult<std::vector<RecordingManifest>> discover_recoverable() const;
  // Those of them marked for recovery or left behind by a live recording.
  SessionResult<std::vector<RecordingRecoveryCandidate>> discover_recovery_candidates() const;
  SessionResult<RecordingManifest> load_recoverable(std::string_view session_id) const;
  SessionResult<std::vector<std::string>> recovery_segment_paths(std::string_view session_id) const;
  // Stores the joined capture as the completed state; answers recording.mp4.
  SessionResult<std::string> mark_recovered(std::string_view session_id, const types::RecordedVideoPayload& capture);
  struct Loaded {
    RecordingSessionPaths paths;
    RecordingManifest manifest;
  };
  // A completed recording whose outputs are in place.
  SessionResult<Loaded> load_completed(std::string_view session_id) const;
  // Any well-formed session, whatever its state or outputs.
  SessionResult<Loaded> load_for_audit(std::string_view session_id) const;

  static bool valid_active_lock(const std::string& path);
  static bool valid_recovery_marker(const std::string& path, std::string_view session_id);
  // The listed segments in index order, then the unlisted next one when it is a
  // real media file (a recording that stopped while writing it).
  static std::vector<std::string> recovery_segment_paths_for(const RecordingManifest& manifest,
                                                             const RecordingSessionPaths& paths);

 private:
  SessionResult<void> clear_file(std::string_view session_id, bool lock);
  SessionResult<Loaded> load_checked(std::string_view session_id) const;

  // What this process last wrote to a session, so that a persist under the
  // recording lock need not re-read and replay the whole journal. It is used
  // only while both files still carry the stamps taken after that write.
  struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
  };
  struct WrittenState {
    RecordingManifest stored;   // manifest.json
    RecordingManifest current;  // manifest.json with the journal replayed
    std::uint64_t journal_length = 0;
    FileStamp manifest;
    FileStamp journal;
  };
  using WrittenStates = std::map<std::string, WrittenState>;
  static std::optional<FileStamp> stamp_of(const std::string& path);
  static bool same_stamp(const std::optional<FileStamp>& now, const FileStamp& then);
  static void remember(WrittenStates& states, const RecordingSessionPaths& paths, RecordingManifest manifest,
                       std::uint64_t journal_length);

  std::string root_;
  // The sessions this process created and has not discarded.
  mutable core::PoisonableMutex<std::map<std::string, RecordingSessionPaths>> sessions_{{}};
  // Serialises persist and the completed-journal checkpoint.
  core::PoisonableMutex<WrittenStates> write_lock_{{}};
};

}  // namespace velmora::recording::session
