/*
 * Tidies the recordings folder at start-up and then the history. run_startup builds a Run, which
 * scans once for recoverable sessions and then walks the folder: it removes leftover temporaries,
 * counts sessions marked for recovery and moves broken or abandoned ones into the quarantine
 * folder. Sessions found in use are left alone and passed on as the set the history pruning must
 * keep, so the walk has to come first. Work of the running process is recognised by its lock, its
 * start time and the identifiers the caller gives.
 */
#include "lifecycle/maintenance/startup_maintenance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <system_error>

#include "core/unicode_text.h"
#include "history/service.h"
#include "recording/session/session_files.h"
#include "recording/session/session_paths.h"
#include "recording/session/session_store.h"

namespace velmora::lifecycle::maintenance {

namespace fs = std::filesystem;
using recording::types::RecordingPhase;

namespace {

constexpr std::string_view kQuarantine = "quarantine";
constexpr std::array<std::string_view, 3> kSessionTemporaries = {"manifest.json.tmp", "edit-project.json.tmp",
                                                                 "last-render.json.tmp"};

// Hidden files named `<prefix><uuid><suffix>`; the export's may carry the
// output's stem and a dash before the identifier.
struct TemporaryForm {
  std::string_view prefix;
  std::string_view suffix;
};
constexpr std::array<TemporaryForm, 6> kTemporaryForms = {{
    {".velmora-export-", ".mp4"},
    {".velmora-gif-export-", ".gif"},
    {".velmora-gif-write-", ".gif"},
    {".velmora-edit-request-", ".json"},
    {".manifest-", ".tmp"},
    {".events-", ".tmp"},
}};
constexpr std::size_t kUuidLength = 36;
constexpr std::string_view kPartial = ".partial";
constexpr std::string_view kAtomicPrefix = ".tmp";
constexpr std::size_t kAtomicRandomLength = 6;

bool is_uuid(std::string_view text) { return recording::session::is_session_id(text); }

// The identifier that ends `text`, after nothing or after a dash (or, for a
// merge's temporary, a dot) that follows some other text.
bool ends_with_uuid(std::string_view text, char separator) {
  if (text.size() < kUuidLength || !is_uuid(text.substr(text.size() - kUuidLength))) return false;
  const std::size_t rest = text.size() - kUuidLength;
  // With `clip-` before the identifier, rest is 5 and text[4] must be the separator. A rest of 1
  // is a separator with nothing before it and is refused.
  return rest == 0 || (rest >= 2 && text[rest - 1] == separator);
}

bool is_alphanumeric(std::string_view text) {
  return std::ranges::all_of(text, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// Every name our writers give the file they later rename or remove: the
// exclusive temporaries of atomic writes, of merges (`.<output>.<uuid>.partial`),
// of the manifest and its journal, of exports and of edit requests.
bool is_temporary_name(std::string_view name) {
  if (std::ranges::find(kSessionTemporaries, name) != kSessionTemporaries.end()) return true;
  // Ten characters in all, such as `.tmpAb3xY9`: once length and prefix fit, the last six
  // characters alone decide.
  if (name.size() == kAtomicPrefix.size() + kAtomicRandomLength && name.starts_with(kAtomicPrefix))
    return is_alphanumeric(name.substr(kAtomicPrefix.size()));
  if (name.starts_with('.') && name.ends_with(kPartial)) {
    const std::string_view stem = name.substr(1, name.size() - 1 - kPartial.size());
    // The stem needs at least 38 characters: one of the output's name, a dot and the 36 of the
    // identifier. A bare identifier is refused here, though ends_with_uuid would accept it.
    return stem.size() > kUuidLength + 1 && ends_with_uuid(stem, '.');
  }
  for (const auto& form : kTemporaryForms) {
    // The length test comes first so that prefix and suffix cannot overlap and the subtraction
    // below cannot wrap. For `.manifest-` and `.tmp` the shortest name has 10 + 36 + 4 = 50
    // characters.
    if (name.size() < form.prefix.size() + kUuidLength + form.suffix.size()) continue;
    if (!name.starts_with(form.prefix) || !name.ends_with(form.suffix)) continue;
    const std::string_view middle = name.substr(form.prefix.size(), name.size() - form.prefix.size() - form.suffix.size());
    if (middle.size() == kUuidLength ? is_uuid(middle) : ends_with_uuid(middle, '-')) return true;
  }
  return false;
}

std::int64_t modified_ms(const struct stat& metadata) {
  // Whole milliseconds: 12 s and 345,678,901 ns give 12345.
  return static_cast<std::int64_t>(metadata.st_mtim.tv_sec) * 1000 + metadata.st_mtim.tv_nsec / 1'000'000;
}

std::string_view trimmed(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// A lock of this process written in the last ten minutes: a recording of ours
// that is live in this folder.
bool fresh_lock_of_this_process(const fs::path& lock, pid_t pid, std::int64_t now_ms) {
  struct stat metadata {};
  if (::lstat(lock.c_str(), &metadata) != 0 || !S_ISREG(metadata.st_mode)) return false;
  auto content = recording::session::read_small_file(lock.string(), 64);
  if (!content) return false;
  std::string_view text = trimmed(*content);
  // from_chars takes no plus sign, so one is removed here.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: `4321` passes, `4321x` stops early and is refused, and so
  // is a value too large for 32 bits.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
  if (static_cast<pid_t>(value) != pid) return false;
  std::int64_t age = now_ms - modified_ms(metadata);
  // A write time ahead of the clock gives a negative age and does not count as fresh; the upper
  // limit keeps an old lock with a reused process number from counting.
  return age >= 0 && age <= kFreshLockMs;
}

// Our temporaries directly in `folder` that were last written before this
// process started (a newer one may belong to work of this process).
std::uint64_t remove_temporaries(const fs::path& folder, std::int64_t started_ms) {
  struct stat metadata {};
  // A missing folder or a symbolic link to one removes nothing; entry() relies on this for
  // `exports`.
  if (::lstat(folder.c_str(), &metadata) != 0 || !S_ISDIR(metadata.st_mode)) return 0;
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) return 0;
  std::uint64_t removed = 0;
  for (auto end = fs::directory_iterator(); listing != end; listing.increment(error)) {
    if (error) break;
    std::string name = listing->path().filename().string();
    if (!core::unicode_text::is_valid_utf8(name) || !is_temporary_name(name)) continue;
    struct stat file {};
    if (::lstat(listing->path().c_str(), &file) != 0 || modified_ms(file) >= started_ms) continue;
    if (blocking::remove_regular_file(listing->path())) ++removed;
  }
  return removed;
}

// One pass over the recordings folder. The constructor fills the two recovery sets, entries()
// needs them, and listed() and in_use() are meaningful only after it. The input and the audit are
// held by reference and must outlive the run.
class Run {
 public:
  Run(const StartupInput& input, SessionAudit& sessions) : input_(input), sessions_(sessions) {
    // One scan serves both questions of the run: rescanning per folder would
    // make the run quadratic in the number of sessions.
    auto found = sessions_.recoverable_sessions();
    if (!found) return;
    recoverable_ = std::move(*found);
    for (const std::string& name : recoverable_) {
      auto paths = recording::session::session_paths(input_.recordings.string(), name);
      if (!paths) {
        // One identifier without paths empties only this set. The sessions, still in recoverable_,
        // are not moved as abandoned, but none is counted as recovered.
        recovery_set_.clear();
        return;
      }
      if (marked_for_recovery(*paths)) recovery_set_.insert(name);
    }
  }

  void entries(state::MaintenanceReport& report) {
    const fs::path quarantine_folder = input_.recordings / kQuarantine;
    std::error_code ignored;
    fs::create_directories(quarantine_folder, ignored);
    std::set<std::string> in_use = input_.sessions_in_use;
    std::error_code error;
    fs::directory_iterator listing(input_.recordings, error);
    if (error) {
      listed_ = false;
      return;
    }
    for (auto end = fs::directory_iterator(); listing != end; listing.increment(error)) {
      if (error) break;
      entry(listing->path(), quarantine_folder, in_use, report);
    }
    in_use_ = std::move(in_use);
  }

  bool listed() const { return listed_; }
  const std::set<std::string>& in_use() const { return in_use_; }

 private:
  void entry(const fs::path& path, const fs::path& quarantine_folder, std::set<std::string>& in_use,
             state::MaintenanceReport& report) {
    std::string name = path.filename().string();
    if (name == kQuarantine || !core::unicode_text::is_valid_utf8(name) || !is_uuid(name)) return;
    struct stat metadata {};
    if (::lstat(path.c_str(), &metadata) != 0) return;
    // Anything but a folder under a session's name, a symbolic link included, cannot be a session.
    // The link itself is moved, not its target.
    if (!S_ISDIR(metadata.st_mode)) {
      move(path, quarantine_folder, name, report);
      return;
    }
    if (in_use.contains(name)) return;
    if (fresh_lock_of_this_process(path / ".active.lock", input_.pid, input_.now_ms)) {
      // Added so that the history pruning keeps this session too.
      in_use.insert(name);
      return;
    }
    // A folder this process made, possibly before its lock and manifest exist.
    if (modified_ms(metadata) >= input_.process_started_ms) return;
    // Comes after the in-use tests, so a live session loses none of its files.
    report.removed += remove_temporaries(path, input_.process_started_ms);
    report.removed += remove_temporaries(path / "exports", input_.process_started_ms);
    auto audited = sessions_.load_for_audit(name);
    if (!audited) {
      move_session(path, quarantine_folder, name, report);
      return;
    }
    if (recovery_set_.contains(name)) {
      ++report.recovered;
      return;
    }
    // A valid session is moved only if it can neither be restored nor counts as completed: an
    // interrupted one without usable video goes, a completed one stays even when it is not
    // recoverable.
    if (!recoverable_.contains(name) && audited->state != RecordingPhase::completed) {
      move_session(path, quarantine_folder, name, report);
    }
  }

  void move_session(const fs::path& path, const fs::path& quarantine_folder, const std::string& name,
                    state::MaintenanceReport& report) {
    // Asked again right before the move, since a recording may have started in this folder after
    // the walk began.
    if (input_.current_session && input_.current_session() == name) return;
    move(path, quarantine_folder, name, report);
  }

  void move(const fs::path& path, const fs::path& quarantine_folder, const std::string& name,
            state::MaintenanceReport& report) {
    if (blocking::quarantine(path, quarantine_folder, name)) ++report.quarantined;
  }

  static bool marked_for_recovery(const recording::session::RecordingSessionPaths& paths) {
    using recording::session::RecordingSessionStore;
    return RecordingSessionStore::valid_recovery_marker(paths.recovery_marker, paths.session_id) ||
           RecordingSessionStore::valid_active_lock(paths.active_lock);
  }

  const StartupInput& input_;
  SessionAudit& sessions_;
  std::set<std::string> recoverable_;   // every recoverable session
  std::set<std::string> recovery_set_;  // those marked for recovery or with a lock
  std::set<std::string> in_use_;
  bool listed_ = true;
};

}  // namespace

std::optional<std::uint64_t> ServiceHistoryMaintenance::missing_items() {
  // None means the history could not be read, which is kept apart from zero missing items.
  auto items = service_.all_items();
  if (!items) return std::nullopt;
  std::uint64_t missing = 0;
  for (const auto& item : *items) missing += item.missing ? 1 : 0;
  return missing;
}

std::optional<HistoryMaintenance::Pruned> ServiceHistoryMaintenance::prune_older_than(
    std::int64_t cutoff_ms, const std::set<std::string>& keep) {
  auto counts = service_.prune_older_than(cutoff_ms, keep);
  if (!counts) return std::nullopt;
  return Pruned{counts->removed, counts->missing};
}

namespace blocking {

bool remove_regular_file(const fs::path& path) {
  struct stat metadata {};
  // The type is checked on the entry itself, so a symbolic link is refused, even one pointing at a
  // regular file.
  if (::lstat(path.c_str(), &metadata) != 0 || !S_ISREG(metadata.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool quarantine(const fs::path& entry, const fs::path& quarantine_folder, const std::string& name) {
  fs::path target = quarantine_folder / name;
  struct stat metadata {};
  // Looks for a free name: with `name` and `name-2` taken, the entry becomes `name-3`. Without
  // this, rename could replace an earlier quarantined file.
  for (std::uint64_t suffix = 2; ::stat(target.c_str(), &metadata) == 0; ++suffix) {
    target = quarantine_folder / (name + "-" + std::to_string(suffix));
  }
  return ::rename(entry.c_str(), target.c_str()) == 0;
}

state::MaintenanceReport run_startup(const StartupInput& input, SessionAudit& sessions, HistoryMaintenance* history) {
  state::MaintenanceReport report;
  std::error_code error;
  fs::create_directories(input.recordings, error);
  if (error || !fs::is_directory(input.recordings, error)) return {};
  Run run(input, sessions);
  run.entries(report);
  // Without a listing the in-use set is unknown, so the history is not pruned and the report stays
  // empty.
  if (!run.listed()) return {};
  if (history == nullptr) return report;
  if (auto missing = history->missing_items()) report.missing = *missing;
  if (auto cutoff = history::service::retention_cutoff_ms(input.retention_days, input.now_ms)) {
    // The counts add up: 2 items already missing and a pruning that reports 3 removed and 1
    // missing give missing = 3 and add 3 to removed.
    if (auto pruned = history->prune_older_than(*cutoff, run.in_use())) {
      report.removed += pruned->deleted;
      report.missing += pruned->missing;
    }
  }
  return report;
}

}  // namespace blocking

}  // namespace velmora::lifecycle::maintenance
