/*
 * Finds the sessions whose recording can still become a video, and loads or completes one of them.
 * Discovery lists the folders under the root, loads each manifest, drops those that are invalid or
 * have no usable media, and sorts the rest; the recovery list then keeps those with a valid
 * recovery marker or active lock. load_recoverable picks from that same discovery, and
 * mark_recovered builds on it to store the finished capture. load_completed and load_for_audit
 * skip discovery and go through load_checked. Results are not cached, so each call describes the
 * disk as it is then.
 */
#include "recording/session/recovery_audit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "core/try.h"
#include "core/unicode_text.h"
#include "recording/session/event_journal.h"
#include "recording/session/session_files.h"
#include "recording/session/session_store.h"

namespace velmora::recording::session {

using types::RecordingPhase;

namespace {

// Follows links, and a failed stat counts as no file.
bool existing_regular_file(const std::string& path) {
  struct stat metadata {};
  return ::stat(path.c_str(), &metadata) == 0 && S_ISREG(metadata.st_mode);
}

// The segment velmora-native was writing when the recording stopped: the one
// after the largest listed index, none past the last 32-bit index.
std::optional<std::string> next_segment_path(const RecordingManifest& manifest, const RecordingSessionPaths& paths) {
  // Without segments the name is segment-0000.mp4; with indexes 0 and 2 listed it is
  // segment-0003.mp4, as gaps are not filled. Counting in 64 bits keeps the + 1 from wrapping.
  std::uint64_t next = 0;
  for (const auto& segment : manifest.segments) {
    if (segment.index == std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    next = std::max<std::uint64_t>(next, std::uint64_t{segment.index} + 1);
  }
  char name[32];
  // Four digits are a minimum, not a limit: index 12345 prints in full. The longest name, with ten
  // digits, takes 22 characters and fits the buffer.
  std::snprintf(name, sizeof name, "segment-%04llu.mp4", static_cast<unsigned long long>(next));
  return (std::filesystem::path(paths.segments_dir) / name).string();
}

// The real folders under `root` whose names are session identifiers.
SessionResult<std::vector<std::string>> session_folders(const std::string& root) {
  std::error_code ec;
  // Creating the root first makes a store that has never recorded return an empty list instead of
  // an error.
  std::filesystem::create_directories(root, ec);
  if (ec) return filesystem_error(ec.value());
  core::UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd) return filesystem_error();
  // closedir closes the descriptor it was given, so the stream gets a duplicate and root_fd stays
  // open for the fstatat calls.
  DIR* dir = ::fdopendir(::dup(root_fd.get()));
  if (dir == nullptr) return filesystem_error();
  std::vector<std::string> names;
  int failure = 0;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It
    // must be cleared each time, as a skipped ENOENT below would otherwise look like a failed
    // listing.
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      failure = errno;
      break;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat metadata {};
    // Asked without following links, so a link to a folder shows up as a link and is dropped by
    // the directory test.
    if (::fstatat(root_fd.get(), entry->d_name, &metadata, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // removed while we listed
      failure = errno;
      break;
    }
    if (!S_ISDIR(metadata.st_mode)) continue;
    if (!core::unicode_text::is_valid_utf8(name) || !is_session_id(name)) continue;
    names.push_back(std::move(name));
  }
  ::closedir(dir);
  // A listing that breaks off is an error; the names gathered so far are thrown away so that no
  // caller takes them for the full set.
  if (failure != 0) return filesystem_error(failure);
  return names;
}

}  // namespace

// An unfinished recording has three chances in turn: its share video, all its listed segments, or
// the segment that was still being written. Idle and cancelling sessions have none.
bool is_recoverable(const RecordingManifest& manifest, const RecordingSessionPaths& paths) {
  switch (manifest.state) {
    case RecordingPhase::idle:
    case RecordingPhase::cancelling: return false;
    case RecordingPhase::completed:
      // Returns either way: a completed session whose video is gone does not fall back to its
      // segments.
      return manifest.active_duration_ms > 0 && manifest.final_output &&
             types::same_path(*manifest.final_output, paths.recording) && is_valid_final_output(paths.recording);
    default: break;
  }
  if (manifest.active_duration_ms > 0 && is_valid_final_output(paths.recording)) return true;
  // all_of is true for an empty list, hence the emptiness test. A single missing segment fails
  // this step, and only the unlisted one below can still save the session.
  if (!manifest.segments.empty() &&
      std::ranges::all_of(manifest.segments, [](const auto& s) { return existing_regular_file(s.path); }))
    return true;
  // Covers a recording that stopped during its first segment, when the list is still empty and
  // segment-0000.mp4 is all there is.
  auto next = next_segment_path(manifest, paths);
  return next && is_valid_final_output(*next);
}

// Goes through the encoded text and parses it again, so the member names and the handling of
// absent values come from encode_manifest alone.
SessionResult<core::json::Json> to_json(const RecordingRecoveryCandidate& candidate) {
  std::string text = VELMORA_TRY(encode_manifest(candidate.manifest));
  auto doc = core::json::parse_strict(text);
  if (!doc) return std::unexpected(RecordingSessionError{RecordingSessionErrorKind::serialization, 0, doc.error()});
  (*doc)["recoverableSegmentCount"] = candidate.recoverable_segment_count;
  return std::move(*doc);
}

// One damaged folder must not hide the others, so a manifest that fails to load or validate is
// skipped silently. Only a failure to list the root is returned.
SessionResult<std::vector<RecordingManifest>> RecordingSessionStore::discover_recoverable() const {
  std::vector<std::string> names = VELMORA_TRY(session_folders(root_));
  std::vector<RecordingManifest> kept;
  for (const std::string& name : names) {
    auto p = paths(name);
    if (!p) continue;
    auto manifest = load_current_manifest(*p);
    if (!manifest || !manifest_is_valid_for(*manifest, *p) || !is_recoverable(*manifest, *p)) continue;
    kept.push_back(std::move(*manifest));
  }
  std::ranges::stable_sort(kept, [](const RecordingManifest& a, const RecordingManifest& b) {
    // Newest first. Equal times fall back to the session id, so the order does not depend on how
    // the directory happens to list its entries.
    if (a.created_at_ms != b.created_at_ms) return a.created_at_ms > b.created_at_ms;
    return a.session_id < b.session_id;  // byte order: char_traits<char> compares as unsigned
  });
  return kept;
}

SessionResult<std::vector<RecordingRecoveryCandidate>> RecordingSessionStore::discover_recovery_candidates() const {
  std::vector<RecordingManifest> manifests = VELMORA_TRY(discover_recoverable());
  std::vector<RecordingRecoveryCandidate> candidates;
  for (auto& manifest : manifests) {
    auto p = paths(manifest.session_id);
    if (!p) continue;
    if (!valid_recovery_marker(p->recovery_marker, manifest.session_id) && !valid_active_lock(p->active_lock)) continue;
    std::uint64_t count = 0;
    // A finished video counts as one piece, however many segments lie beside it.
    if (manifest.final_output && is_valid_final_output(*manifest.final_output)) count = 1;
    else count = recovery_segment_paths_for(manifest, *p).size();
    // The manifest is moved only now, after its paths and the count have been worked out from it.
    candidates.push_back({std::move(manifest), count});
  }
  return candidates;
}

// Runs a full discovery, so it costs a look at every session. A session that exists but cannot be
// recovered gets the same session_not_found as one that does not exist.
SessionResult<RecordingManifest> RecordingSessionStore::load_recoverable(std::string_view session_id) const {
  if (!is_session_id(session_id)) return session_error(RecordingSessionErrorKind::invalid_session_id);
  std::vector<RecordingManifest> manifests = VELMORA_TRY(discover_recoverable());
  for (auto& manifest : manifests) {
    if (manifest.session_id == session_id) return std::move(manifest);
  }
  return session_error(RecordingSessionErrorKind::session_not_found);
}

SessionResult<std::vector<std::string>> RecordingSessionStore::recovery_segment_paths(std::string_view session_id) const {
  RecordingManifest manifest = VELMORA_TRY(load_recoverable(session_id));
  RecordingSessionPaths p = VELMORA_TRY(get(session_id));
  return recovery_segment_paths_for(manifest, p);
}

// Everything up to persist works on a local copy, so a refusal on the way leaves the stored
// manifest alone. On success the caller gets the path of recording.mp4.
SessionResult<std::string> RecordingSessionStore::mark_recovered(std::string_view session_id,
                                                                 const types::RecordedVideoPayload& capture) {
  RecordingSessionPaths p = VELMORA_TRY(paths(session_id));
  if (capture.session_id != session_id) return session_error(RecordingSessionErrorKind::invalid_session_data);
  RecordingManifest manifest = VELMORA_TRY(load_recoverable(session_id));
  VELMORA_TRY_VOID(manifest.apply_completed_capture(capture));
  // Revision 0 stays 0; any other goes up by one, 7 to 8. The largest value is refused, since
  // wrapping would bring it back to 0.
  if (manifest.revision > 0) {
    if (manifest.revision == std::numeric_limits<std::uint64_t>::max())
      return session_error(RecordingSessionErrorKind::invalid_session_data);
    ++manifest.revision;
  }
  VELMORA_TRY_VOID(persist(manifest));
  return p.recording;
}

// Shared base of the two loaders below. It accepts a session in whatever state passes validation,
// and the session folder itself must be a directory.
SessionResult<RecordingSessionStore::Loaded> RecordingSessionStore::load_checked(std::string_view session_id) const {
  RecordingSessionPaths p = VELMORA_TRY(get(session_id));
  auto entry = look_at(p.session_dir);
  if (!entry) return filesystem_error(entry.error());
  if (entry->type != EntryType::directory) return session_error(RecordingSessionErrorKind::invalid_session_data);
  RecordingManifest manifest = VELMORA_TRY(load_current_manifest(p));
  if (manifest.session_id != session_id || !manifest_is_valid_for(manifest, p))
    return session_error(RecordingSessionErrorKind::invalid_session_data);
  return Loaded{std::move(p), std::move(manifest)};
}

// A manifest can say completed after its video has been removed, so the files are opened and
// checked again. The camera file is demanded only when the manifest names one.
SessionResult<RecordingSessionStore::Loaded> RecordingSessionStore::load_completed(std::string_view session_id) const {
  Loaded loaded = VELMORA_TRY(load_checked(session_id));
  const RecordingManifest& m = loaded.manifest;
  const bool in_place = m.state == RecordingPhase::completed && m.final_output &&
                        types::same_path(*m.final_output, loaded.paths.recording) &&
                        is_valid_final_output(loaded.paths.recording) &&
                        (!m.camera_output || is_valid_final_output(*m.camera_output));
  if (!in_place) return session_error(RecordingSessionErrorKind::invalid_session_data);
  return loaded;
}

// Asks for no particular state and no finished video, so unfinished sessions can be audited too.
SessionResult<RecordingSessionStore::Loaded> RecordingSessionStore::load_for_audit(std::string_view session_id) const {
  return load_checked(session_id);
}

}  // namespace velmora::recording::session
