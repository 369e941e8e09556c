/*
 * Finds the recording sessions on disk that still hold something usable. recoverable_sessions
 * walks the root folder, loads the manifest of each entry named like a session and keeps those
 * that pass is_recoverable; load_for_audit does only the loading, for one session. Entries that
 * fail a check are skipped, but a root that cannot be opened gives no set at all, which differs
 * from an empty one.
 */
#include "maintenance/session_audit.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <limits>

#include "core/unicode_text.h"
#include "recording/session/event_journal.h"

namespace velmora::maintenance {

namespace session = recording::session;
using recording::types::RecordingPhase;

namespace {

// lstat does not follow links, so a symbolic link to a folder is refused; the segment check below
// uses stat and does follow them.
bool is_real_folder(const std::string& path) {
  struct stat metadata {};
  return ::lstat(path.c_str(), &metadata) == 0 && S_ISDIR(metadata.st_mode);
}

bool existing_regular_file(const std::string& path) {
  struct stat metadata {};
  return ::stat(path.c_str(), &metadata) == 0 && S_ISREG(metadata.st_mode);
}

// Compares the text only: "/a/./b" equals "/a/b", but links are not resolved.
bool same_path(const std::string& a, const std::string& b) {
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

std::optional<session::RecordingManifest> load_valid(const session::RecordingSessionPaths& paths) {
  if (!is_real_folder(paths.session_dir)) return std::nullopt;
  auto manifest = session::load_current_manifest(paths);
  // The manifest must name the same session as its folder, so a copied one is not accepted under
  // another id.
  if (!manifest || manifest->session_id != paths.session_id || !session::manifest_is_valid_for(*manifest, paths)) {
    return std::nullopt;
  }
  return std::move(*manifest);
}

}  // namespace

// A completed session must have its recording at the expected path; unfinished ones pass on any
// one of three signs, tried in turn.
bool is_recoverable(const session::RecordingManifest& manifest, const session::RecordingSessionPaths& paths) {
  switch (manifest.state) {
    case RecordingPhase::idle:
    case RecordingPhase::cancelling: return false;
    case RecordingPhase::completed:
      return manifest.active_duration_ms > 0 && manifest.final_output && same_path(*manifest.final_output, paths.recording) &&
             session::is_valid_final_output(paths.recording);
    default: break;
  }
  if (manifest.active_duration_ms > 0 && session::is_valid_final_output(paths.recording)) return true;
  // all_present stays true for an empty list, so a session without segments must not get this far.
  if (!manifest.segments.empty()) {
    bool all_present = true;
    for (const auto& segment : manifest.segments) all_present = all_present && existing_regular_file(segment.path);
    if (all_present) return true;
  }
  // Last, look for a segment written but not yet listed: after indexes 0 and 1 that is
  // segment-0002.mp4, and with none listed segment-0000.mp4.
  std::uint64_t next = 0;
  for (const auto& segment : manifest.segments) {
    if (segment.index == std::numeric_limits<std::uint32_t>::max()) return false;
    next = std::max<std::uint64_t>(next, std::uint64_t{segment.index} + 1);
  }
  char name[32];
  std::snprintf(name, sizeof name, "segment-%04llu.mp4", static_cast<unsigned long long>(next));
  return session::is_valid_final_output((std::filesystem::path(paths.segments_dir) / name).string());
}

std::optional<session::RecordingManifest> FolderSessionAudit::load_for_audit(const std::string& session_id) {
  auto paths = session::session_paths(root_, session_id);
  if (!paths) return std::nullopt;
  return load_valid(*paths);
}

std::optional<std::set<std::string>> FolderSessionAudit::recoverable_sessions() {
  std::error_code ignored;
  // Creating the root first makes a first run yield an empty set; if creation fails, opening the
  // listing reports it.
  std::filesystem::create_directories(root_, ignored);
  std::error_code error;
  std::filesystem::directory_iterator listing(root_, error);
  if (error) return std::nullopt;
  std::set<std::string> found;
  for (auto end = std::filesystem::directory_iterator(); listing != end; listing.increment(error)) {
    if (error) return std::nullopt;
    std::string name = listing->path().filename().string();
    if (!core::unicode_text::is_valid_utf8(name) || !session::is_session_id(name)) continue;
    auto paths = session::session_paths(root_, name);
    if (!paths) continue;
    auto manifest = load_valid(*paths);
    if (manifest && is_recoverable(*manifest, *paths)) found.insert(name);
  }
  return found;
}

}  // namespace velmora::maintenance
