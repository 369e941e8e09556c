#pragma once
// Orders the outputs of each screenshot session: at most one output of a
// session runs at a time, a session whose history entry failed must have it
// retried before another output or closing, and a session completed by a copy
// and close cannot be delivered again (while among the last 256 completions).
//
// Thread ownership: any thread. The state sits behind one lock held only inside
// these operations, except by a history retry, which holds it across its history
// call (with_lock) so that no output can begin or settle meanwhile.

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "bridge/command_error.h"
#include "capture/session/output_format.h"
#include "settings/poisonable_mutex.h"

namespace velmora::capture::session {

inline constexpr std::size_t kCompletionBound = 256;

// An edit project validated and encoded, ready to store with an output.
struct PreparedScreenshotProject {
  std::filesystem::path source_path;  // the unedited image the project belongs to
  std::string project_json;

  bool operator==(const PreparedScreenshotProject&) const = default;
};

// What a failed history entry needs to be retried.
struct PendingScreenshotArchive {
  std::filesystem::path rendered_path;  // holds the delivered bytes
  std::optional<PreparedScreenshotProject> project{};
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  OutputFormat format = OutputFormat::png;

  bool operator==(const PendingScreenshotArchive&) const = default;
};

struct ScreenshotCompletionState {
  std::deque<std::string> completion_order;  // oldest first, at most kCompletionBound
  std::unordered_set<std::string> in_progress;
  std::unordered_set<std::string> completed_sessions;  // exactly the ids in completion_order
  std::unordered_map<std::string, PendingScreenshotArchive> pending_archives;
};

class ScreenshotCompletionStore {
 public:
  // Marks the session in progress. Prefer InProgressMark, which cannot forget
  // the matching finish.
  std::expected<void, bridge::CommandError> begin(std::string_view session_id);
  // Both do nothing on a broken store.
  void finish(std::string_view session_id);
  void complete(std::string_view session_id);

  std::expected<void, bridge::CommandError> require_archive_settled(std::string_view session_id);
  // Replaces an earlier pending archive of the session.
  std::expected<void, bridge::CommandError> record_pending_archive(std::string_view session_id,
                                                                     PendingScreenshotArchive archive);

  // Runs `use(state)` under the lock; none when the store is broken. An
  // exception from `use` breaks the store and goes on to the caller.
  template <class F>
  auto with_lock(F&& use) {
    return state_.with_lock(std::forward<F>(use));
  }

  // Test fault hook: the store behaves as if a holder had failed while holding.
  void break_for_testing();

 private:
  settings::PoisonableMutex<ScreenshotCompletionState> state_{{}};
};

// The in-progress mark of one output. Whatever way the output's work ends
// (an error, success, an exception, an abandoned task destroying its frame), the
// mark is released, unless the output completed the session.
class InProgressMark {
 public:
  static std::expected<InProgressMark, bridge::CommandError> begin(ScreenshotCompletionStore& store,
                                                                     std::string_view session_id);

  InProgressMark(InProgressMark&& other) noexcept;
  InProgressMark& operator=(InProgressMark&&) = delete;
  InProgressMark(const InProgressMark&) = delete;
  ~InProgressMark();

  // Completes the session; the mark then has nothing left to release.
  void complete();

 private:
  InProgressMark(ScreenshotCompletionStore& store, std::string session_id) : store_(&store), session_id_(std::move(session_id)) {}

  ScreenshotCompletionStore* store_;  // null once released or moved from
  std::string session_id_;
};

}  // namespace velmora::capture::session
