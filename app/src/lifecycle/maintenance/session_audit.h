#pragma once
// What the start-up maintenance asks of the recording session folders: whether
// a folder holds a well-formed session, and which sessions the recovery flow can
// still restore.

#include <expected>
#include <optional>
#include <set>
#include <string>

#include "recording/session/manifest.h"

namespace velmora::lifecycle::maintenance {

class SessionAudit {
 public:
  virtual ~SessionAudit() = default;
  // The current manifest when the folder named `session_id` is a real folder
  // whose manifest (journal replayed) is valid for it.
  virtual std::optional<recording::session::RecordingManifest> load_for_audit(const std::string& session_id) = 0;
  // The identifiers of every recoverable session; none when the folder cannot
  // be scanned. One scan serves a whole maintenance run.
  virtual std::optional<std::set<std::string>> recoverable_sessions() = 0;
};

// Reads the folders under `root` with the session store's manifest rules.
class FolderSessionAudit final : public SessionAudit {
 public:
  explicit FolderSessionAudit(std::string root) : root_(std::move(root)) {}
  std::optional<recording::session::RecordingManifest> load_for_audit(const std::string& session_id) override;
  std::optional<std::set<std::string>> recoverable_sessions() override;

 private:
  std::string root_;
};

// A recording that can still be turned into a video: an interrupted one with
// its share video or its segments in place, or a completed one whose
// recording.mp4 is there.
bool is_recoverable(const recording::session::RecordingManifest& manifest,
                    const recording::session::RecordingSessionPaths& paths);

}  // namespace velmora::lifecycle::maintenance
