/*
 * Creates, updates and removes session folders, keeping each session's state in a manifest and an
 * event journal. A state change is appended to the journal first and then written to the manifest,
 * so replaying the journal over an older manifest gives the current state. persist and the
 * completed-journal checkpoint run under write_lock_, which also guards the states remembered
 * between persists; a separate lock guards the map of sessions created here. Lock and marker files
 * are small texts that are checked for form before they count.
 */
#include "recording/session/session_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <dirent.h>
#include <glib.h>

#include <filesystem>

#include "core/try.h"
#include "core/unique_fd.h"
#include "core/uuid.h"
#include "recording/session/session_files.h"
#include "recording/types/settings.h"

namespace velmora::recording::session {
namespace {

std::unexpected<RecordingSessionError> unavailable() {
  return session_error(RecordingSessionErrorKind::state_unavailable);
}

// Writes a whole small file (created or emptied), optionally synced.
bool write_small_file(const std::string& path, std::string_view bytes, bool sync) {
  // O_NOFOLLOW makes a symbolic link at this path fail the open, so O_TRUNC cannot empty the file
  // it points to.
  core::UniqueFd fd(SessionFileSystem::current().open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, kFileMode));
  if (!fd || !write_all(fd.get(), bytes)) return false;
  return !sync || full_sync(fd.get());
}

// Removes a folder tree by descriptor, never following a link inside it.
int remove_tree_at(int parent, const char* name) {
  int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // ENOTDIR or ELOOP means the name is a file or a link, not a folder. It is then unlinked itself,
  // and a link's target stays untouched.
  if (fd < 0) return errno == ENOTDIR || errno == ELOOP ? (::unlinkat(parent, name, 0) == 0 ? 0 : errno) : errno;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    // errno is saved first because close may change it. The descriptor is closed by hand only
    // here: after a successful fdopendir it belongs to the stream, and closedir closes it.
    int e = errno;
    ::close(fd);
    return e;
  }
  int err = 0;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string_view n = entry->d_name;
    if (n == "." || n == "..") continue;
    struct stat st{};
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      err = errno;
      break;
    }
    // The recursion works relative to the open descriptor, so renaming a parent folder meanwhile
    // does not redirect it. The first error ends the walk at every level and leaves the remaining
    // entries in place.
    if (S_ISDIR(st.st_mode)) err = remove_tree_at(fd, entry->d_name);
    else if (::unlinkat(fd, entry->d_name, 0) != 0) err = errno;
    if (err != 0) break;
  }
  ::closedir(dir);
  if (err != 0) return err;
  return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

std::string trim_ascii(std::string_view s) {
  // Unicode White_Space would also do; the lock and marker only ever hold ASCII.
  auto space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// With an explicit length GLib also rejects embedded NUL bytes, so such a lock or marker is
// invalid.
bool valid_utf8(std::string_view s) { return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr); }

// persist_at less its validity check, for a manifest encode_event_line has
// just checked against the same folder: persist runs under the recording lock
// for every recorder event, and checking a full manifest (2,560 ids) costs as
// much as encoding it.
SessionResult<void> write_checked_manifest(const RecordingSessionPaths& p, const RecordingManifest& manifest) {
  std::string text = VELMORA_TRY(encode_manifest(manifest));
  text += '\n';
  // The size is checked after the newline is added, so the limit holds for the bytes that reach
  // the disk.
  if (text.size() > kMaxManifestBytes) return session_error(RecordingSessionErrorKind::invalid_session_data);
  // The temporary file sits beside the manifest because rename cannot cross file systems. The
  // random part keeps a leftover from an earlier failure from blocking the exclusive create.
  const std::string temp = p.session_dir + "/.manifest-" + core::Uuid::v4().to_string() + ".tmp";
  auto written = replace_file(p.session_dir, temp, p.manifest, text);
  if (!written) return filesystem_error(written.error());
  return {};
}

}  // namespace

RecordingSessionStore::RecordingSessionStore(std::string root) : root_(std::move(root)) {}

SessionResult<RecordingSessionPaths> RecordingSessionStore::paths(std::string_view id) const { return session_paths(root_, id); }

SessionResult<RecordingSessionStore::Created> RecordingSessionStore::create(platform::types::CaptureRequest target,
                                                                            types::RecordingSettings settings) {
  std::error_code ec;
  std::filesystem::create_directories(root_, ec);
  if (ec) return filesystem_error(ec.value());
  const std::string id = core::Uuid::v4().to_string();
  RecordingSessionPaths p = VELMORA_TRY(paths(id));
  // mkdir fails on an existing name, so a new session cannot take over a folder that is already
  // there.
  if (::mkdir(p.session_dir.c_str(), kFolderMode) != 0) return filesystem_error();
  if (::mkdir(p.segments_dir.c_str(), kFolderMode) != 0) return filesystem_error();
  if (!write_small_file(p.active_lock, std::to_string(::getpid()), false)) return filesystem_error();
  if (!write_small_file(p.events, "", true)) return filesystem_error();
  RecordingManifest manifest = RecordingManifest::make(id, std::move(target), std::move(settings));
  VELMORA_TRY_VOID(persist_at(p, manifest));
  // The session is registered last, so the map holds no session whose files were only partly made.
  if (!sessions_.with_lock([&](auto& map) { map[id] = p; })) return unavailable();
  return Created{std::move(p), std::move(manifest)};
}

SessionResult<RecordingSessionPaths> RecordingSessionStore::get(std::string_view id) const {
  if (!is_session_id(id)) return session_error(RecordingSessionErrorKind::invalid_session_id);
  // The answer is nested: the outer optional is empty when the lock gave no access, the inner one
  // when the session is not in the map.
  auto known = sessions_.with_lock([&](auto& map) -> std::optional<RecordingSessionPaths> {
    auto it = map.find(std::string(id));
    if (it == map.end()) return std::nullopt;
    return it->second;
  });
  if (!known) return unavailable();
  // A registered session is answered from memory without looking at the disk. Only unregistered
  // ones are checked below, with stat, which follows a link to a folder.
  if (*known) return **known;
  RecordingSessionPaths p = VELMORA_TRY(paths(id));
  struct stat st{};
  if (::stat(p.session_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return session_error(RecordingSessionErrorKind::session_not_found);
  return p;
}

// A missing folder counts as success, so discarding twice is harmless. An entry that is neither a
// folder nor a link is left in place, and the registration is dropped all the same.
SessionResult<void> RecordingSessionStore::discard(std::string_view id) {
  RecordingSessionPaths p = VELMORA_TRY(paths(id));
  auto entry = look_at(p.session_dir);
  if (!entry) return filesystem_error(entry.error());
  if (entry->type == EntryType::directory) {
    const std::string parent = root_.empty() ? std::string(".") : root_;
    core::UniqueFd root_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd) return filesystem_error();
    if (int e = remove_tree_at(root_fd.get(), p.session_id.c_str()); e != 0) return filesystem_error(e);
  } else if (entry->type == EntryType::symlink) {
    if (::unlink(p.session_dir.c_str()) != 0) return filesystem_error();
  }
  // Reached only when no removal step failed, so a session whose folder could not be removed stays
  // registered.
  if (!sessions_.with_lock([&](auto& map) { map.erase(p.session_id); })) return unavailable();
  return {};
}

std::optional<RecordingSessionStore::FileStamp> RecordingSessionStore::stamp_of(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return RecordingSessionStore::FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// The inode catches a file replaced by rename, while size and time catch one changed in place. A
// file that is now missing has no stamp and never matches.
bool RecordingSessionStore::same_stamp(const std::optional<FileStamp>& now, const FileStamp& then) {
  return now && now->device == then.device && now->inode == then.inode && now->size == then.size &&
         now->modified.tv_sec == then.modified.tv_sec && now->modified.tv_nsec == then.modified.tv_nsec;
}

void RecordingSessionStore::remember(WrittenStates& states, const RecordingSessionPaths& p, RecordingManifest manifest,
                                     std::uint64_t journal_length) {
  auto manifest_stamp = stamp_of(p.manifest);
  auto journal_stamp = stamp_of(p.events);
  // A journal whose size differs from the length just written was changed by something else.
  // Forgetting the state makes the next persist read both files again.
  if (!manifest_stamp || !journal_stamp || static_cast<std::uint64_t>(journal_stamp->size) != journal_length) {
    states.erase(p.session_id);
    return;
  }
  // Callers get here once manifest.json holds the current state, so the stored and current copies
  // start out equal.
  RecordingManifest stored = manifest;
  states.insert_or_assign(p.session_id,
                          WrittenState{std::move(stored), std::move(manifest), journal_length, *manifest_stamp, *journal_stamp});
}

// Accepts a state by its revision, compared with the current one. With the current revision at 5,
// a given 5 must equal the current state, 6 is appended as the next one, and 4 or 7 is a conflict.
// The whole decision runs under write_lock_, so two callers cannot both append revision 6.
SessionResult<void> RecordingSessionStore::persist(const RecordingManifest& given) {
  std::optional<SessionResult<void>> result = write_lock_.with_lock([&](WrittenStates& states) -> SessionResult<void> {
    RecordingSessionPaths p = VELMORA_TRY(paths(given.session_id));
    struct stat st{};
    if (::stat(p.session_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      states.erase(p.session_id);
      return session_error(RecordingSessionErrorKind::session_not_found);
    }
    // Whatever happens below, the files may no longer be what was remembered.
    std::optional<WrittenState> known;
    // The remembered state is taken out before anything is written. An early return below
    // therefore leaves nothing remembered, and the next call reads the files again.
    if (auto it = states.find(p.session_id); it != states.end()) {
      if (same_stamp(stamp_of(p.manifest), it->second.manifest) && same_stamp(stamp_of(p.events), it->second.journal))
        known = std::move(it->second);
      states.erase(it);
    }
    if (!known) {
      RecordingManifest stored = VELMORA_TRY(load_snapshot(p));
      LoadedEventJournal journal = VELMORA_TRY(load_event_journal(p));
      RecordingManifest current = VELMORA_TRY(replay_event_journal(stored, journal.entries, p));
      // The stamps stay empty because this value lives only for this call; remember takes fresh
      // ones after the write.
      known = WrittenState{std::move(stored), std::move(current), journal.length, {}, {}};
    }
    const RecordingManifest& stored = known->stored;
    const RecordingManifest& current = known->current;
    const std::uint64_t r = current.revision;
    const std::uint64_t n = given.revision;
    // Before the first revision the manifest is simply replaced, with no journal line and nothing
    // remembered.
    if (r == 0 && n == 0) return persist_at(p, given);
    if (n == r) {
      if (!(given == current)) return session_error(RecordingSessionErrorKind::revision_conflict);
      // An equal state repairs a checkpoint that lags behind its journal.
      if (!(stored == current)) VELMORA_TRY_VOID(persist_at(p, current));
      remember(states, p, current, known->journal_length);
      return {};
    }
    // The maximum is tested first because r + 1 would wrap to 0 and let a given revision 0 pass as
    // the next one.
    if (r == std::numeric_limits<std::uint64_t>::max() || n != r + 1)
      return session_error(RecordingSessionErrorKind::revision_conflict);
    // Encoding comes before any write, so a state that cannot be encoded leaves both files as they
    // were.
    std::string line = VELMORA_TRY(encode_event_line(p, given));
    std::uint64_t length = known->journal_length;
    // Compared by subtraction, since adding the two lengths could itself overflow. The sums below
    // rely on this check.
    if (line.size() > std::numeric_limits<std::uint64_t>::max() - length)
      return session_error(RecordingSessionErrorKind::invalid_session_data);
    if (r != 0 && length + line.size() > kJournalCompactionBytes) {
      // The manifest must hold the current state before the journal is compacted. The compaction
      // returns the new journal length, which the append below has to use instead of the old one.
      if (!(stored == current)) VELMORA_TRY_VOID(persist_at(p, current));
      length = VELMORA_TRY(checkpoint_event_journal(p, current));
    }
    VELMORA_TRY_VOID(append_encoded_event(p, line, length));
    // If this write fails, the journal already holds the new revision. Calling persist again with
    // the same state then takes the equal-revision branch and brings the manifest up to date.
    VELMORA_TRY_VOID(write_checked_manifest(p, given));
    remember(states, p, given, length + line.size());
    return {};
  });
  // An empty result means the lock gave no access and the body did not run; errors from the body
  // itself are inside the result.
  if (!result) return unavailable();
  return *result;
}

SessionResult<void> RecordingSessionStore::mark_recovery_pending(std::string_view id) {
  RecordingSessionPaths p = VELMORA_TRY(paths(id));
  auto entry = look_at(p.recovery_marker);
  if (!entry) return filesystem_error(entry.error());
  if (entry->type == EntryType::regular) {
    if (valid_recovery_marker(p.recovery_marker, id)) return {};
    return session_error(RecordingSessionErrorKind::invalid_session_data);
  }
  if (entry->type != EntryType::missing) return session_error(RecordingSessionErrorKind::invalid_session_data);
  auto& fs = SessionFileSystem::current();
  core::UniqueFd fd(fs.open(p.recovery_marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, kFileMode));
  if (!fd) {
    // Another caller may create the marker between the look-up and this open. If its content names
    // this session, the wanted state is reached and the call succeeds.
    if (errno == EEXIST && valid_recovery_marker(p.recovery_marker, id)) return {};
    return filesystem_error();
  }
  // The folder is synced as well, because syncing the file alone does not make its new name
  // durable.
  if (!write_all(fd.get(), p.session_id + "\n") || !full_sync(fd.get()) || !sync_folder(p.session_dir))
    return filesystem_error();
  return {};
}

// A file that is already gone counts as cleared, so the call can be repeated. Anything but a
// regular file is refused and left where it is.
SessionResult<void> RecordingSessionStore::clear_file(std::string_view id, bool lock) {
  RecordingSessionPaths p = VELMORA_TRY(paths(id));
  const std::string& path = lock ? p.active_lock : p.recovery_marker;
  auto entry = look_at(path);
  if (!entry) return session_error(RecordingSessionErrorKind::invalid_session_data);
  if (entry->type == EntryType::missing) return {};
  if (entry->type != EntryType::regular) return session_error(RecordingSessionErrorKind::invalid_session_data);
  if (::unlink(path.c_str()) != 0) return filesystem_error();
  return {};
}

SessionResult<void> RecordingSessionStore::clear_active_lock(std::string_view id) { return clear_file(id, true); }
SessionResult<void> RecordingSessionStore::clear_recovery_marker(std::string_view id) { return clear_file(id, false); }

SessionResult<void> RecordingSessionStore::checkpoint_completed_event_journal(std::string_view id) {
  std::optional<SessionResult<void>> result = write_lock_.with_lock([&](WrittenStates& states) -> SessionResult<void> {
    RecordingSessionPaths p = VELMORA_TRY(get(id));
    // The files are about to change outside persist, so its remembered state is dropped before the
    // first step that can fail.
    states.erase(p.session_id);
    RecordingManifest stored = VELMORA_TRY(load_snapshot(p));
    LoadedEventJournal journal = VELMORA_TRY(load_event_journal(p));
    RecordingManifest current = VELMORA_TRY(replay_event_journal(stored, journal.entries, p));
    if (current.state != types::RecordingPhase::completed) return session_error(RecordingSessionErrorKind::invalid_session_data);
    // The manifest is brought up to date before the journal is checkpointed, so the completed
    // state is on disk without depending on the journal.
    if (!(stored == current)) VELMORA_TRY_VOID(persist_at(p, current));
    if (current.revision != 0) VELMORA_TRY_VOID(checkpoint_event_journal(p, current));
    return {};
  });
  if (!result) return unavailable();
  return *result;
}

// Checks only the form of the text, not whether such a process runs. "+123" with a trailing
// newline passes as 123, while "0", "+", "12a" and "4294967296", which is one past the 32-bit
// range, fail.
bool RecordingSessionStore::valid_active_lock(const std::string& path) {
  auto text = read_small_file(path, 20);
  if (!text || !valid_utf8(*text)) return false;
  std::string digits = trim_ascii(*text);
  if (!digits.empty() && digits.front() == '+') digits.erase(0, 1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  std::uint32_t pid = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  return ec == std::errc{} && end == digits.data() + digits.size() && pid != 0;
}

bool RecordingSessionStore::valid_recovery_marker(const std::string& path, std::string_view id) {
  // A hyphenated UUID of 36 characters and its newline take 37 bytes, which fits the limit of 40.
  // The comparison is exact, so the same identifier in the other letter case does not match.
  auto text = read_small_file(path, 40);
  return text && valid_utf8(*text) && trim_ascii(*text) == id;
}

// Listed indexes 2, 0 and 1 come out as 0, 1, 2, and then segment-0003.mp4 is tried. With no
// listed segment the first try is segment-0000.mp4.
std::vector<std::string> RecordingSessionStore::recovery_segment_paths_for(const RecordingManifest& m,
                                                                           const RecordingSessionPaths& p) {
  auto segments = m.segments;
  // The stable sort keeps segments that share an index in the manifest's order.
  std::stable_sort(segments.begin(), segments.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  std::vector<std::string> out;
  for (const auto& s : segments) out.push_back(s.path);
  // A completed recording has no segment still being written, so its list is taken as it stands.
  if (m.state == types::RecordingPhase::completed) return out;
  std::uint64_t next = 0;
  if (!segments.empty()) {
    // After the highest 32-bit index there is no next number to try.
    if (segments.back().index == std::numeric_limits<std::uint32_t>::max()) return out;
    next = std::uint64_t{segments.back().index} + 1;
  }
  std::string number = std::to_string(next);
  // Pads to at least four digits: 7 becomes 0007, while 12345 stays as it is.
  if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
  std::string candidate = p.segments_dir + "/segment-" + number + ".mp4";
  if (is_valid_final_output(candidate)) out.push_back(std::move(candidate));
  return out;
}

}  // namespace velmora::recording::session
