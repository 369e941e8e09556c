/*
 * Checks recording folders against the session rules, either one by identifier or all in a single
 * scan. Both ways go through load_valid, so a manifest is handed out only after its folder, its
 * identifier and its content have been checked.
 */
#include "lifecycle/maintenance/session_audit.h"

#include <sys/stat.h>

#include <filesystem>

#include "core/unicode_text.h"
#include "recording/session/event_journal.h"
#include "recording/session/recovery_audit.h"

namespace velmora::lifecycle::maintenance {

namespace session = recording::session;

namespace {

// lstat does not follow links, so a symbolic link to a folder is refused.
bool is_real_folder(const std::string& path) {
  struct stat metadata {};
  return ::lstat(path.c_str(), &metadata) == 0 && S_ISDIR(metadata.st_mode);
}

std::optional<session::RecordingManifest> load_valid(const session::RecordingSessionPaths& paths) {
  if (!is_real_folder(paths.session_dir)) return std::nullopt;
  auto manifest = session::load_current_manifest(paths);
  // The identifier must match too, so a session folder copied under another identifier is refused.
  if (!manifest || manifest->session_id != paths.session_id || !session::manifest_is_valid_for(*manifest, paths)) {
    return std::nullopt;
  }
  return std::move(*manifest);
}

}  // namespace

bool is_recoverable(const session::RecordingManifest& manifest, const session::RecordingSessionPaths& paths) {
  return session::is_recoverable(manifest, paths);
}

std::optional<session::RecordingManifest> FolderSessionAudit::load_for_audit(const std::string& session_id) {
  auto paths = session::session_paths(root_, session_id);
  if (!paths) return std::nullopt;
  return load_valid(*paths);
}

std::optional<std::set<std::string>> FolderSessionAudit::recoverable_sessions() {
  std::error_code ignored;
  // Creating the root first lets a first run find an empty set instead of failing; if creation
  // fails, opening the listing below reports it.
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
    // Valid sessions that cannot be restored are left out.
    if (manifest && session::is_recoverable(*manifest, *paths)) found.insert(name);
  }
  return found;
}

}  // namespace velmora::lifecycle::maintenance
