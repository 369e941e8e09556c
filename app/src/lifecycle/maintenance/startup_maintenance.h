#pragma once
// Once per process start: broken recording session folders are moved aside into
// `quarantine`, temporaries of interrupted writes are removed, recoverable
// sessions are counted, and the history is checked for missing media and pruned
// by the retention setting. Nothing here deletes a session folder.
//
// Blocking (file system and database): run on the blocking pool.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "lifecycle/maintenance/session_audit.h"
#include "state/maintenance_report.h"

namespace velmora::history::service {
class HistoryService;
}

namespace velmora::lifecycle::maintenance {

// What the maintenance needs of the history library.
class HistoryMaintenance {
 public:
  virtual ~HistoryMaintenance() = default;
  // The number of items whose media file is missing; none when unreadable.
  virtual std::optional<std::uint64_t> missing_items() = 0;
  struct Pruned {
    std::uint64_t deleted = 0;
    std::uint64_t missing = 0;
  };
  // Items created before `cutoff_ms`, except the sessions in `keep`.
  virtual std::optional<Pruned> prune_older_than(std::int64_t cutoff_ms, const std::set<std::string>& keep) = 0;
};

// The application's history service behind the maintenance's questions.
class ServiceHistoryMaintenance final : public HistoryMaintenance {
 public:
  explicit ServiceHistoryMaintenance(history::service::HistoryService& service) : service_(service) {}
  std::optional<std::uint64_t> missing_items() override;
  std::optional<Pruned> prune_older_than(std::int64_t cutoff_ms, const std::set<std::string>& keep) override;

 private:
  history::service::HistoryService& service_;
};

struct StartupInput {
  std::filesystem::path recordings;
  std::uint32_t retention_days = 0;  // 0 keeps forever
  std::int64_t now_ms = 0;           // wall clock, since the Unix epoch
  // The running recording and the sources of open history editors.
  std::set<std::string> sessions_in_use;
  pid_t pid = 0;
  // Folders modified at or after this instant belong to this process (a
  // recording may be creating one while the run goes on) and are left alone.
  std::int64_t process_started_ms = 0;
  // The recording provider's current session, asked again before each move.
  std::function<std::optional<std::string>()> current_session;
};

inline constexpr std::int64_t kFreshLockMs = 600'000;

namespace blocking {

state::MaintenanceReport run_startup(const StartupInput& input, SessionAudit& sessions, HistoryMaintenance* history);

// Renames `entry` to `name` in `quarantine_folder`, or to `name-2`, `name-3`, ...
// when taken; true when the rename succeeded.
bool quarantine(const std::filesystem::path& entry, const std::filesystem::path& quarantine_folder,
                const std::string& name);

// Removes `path` only when it is a regular file itself (never through a link).
bool remove_regular_file(const std::filesystem::path& path);

}  // namespace blocking

}  // namespace velmora::lifecycle::maintenance
