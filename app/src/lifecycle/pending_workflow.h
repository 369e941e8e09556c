#pragma once
// The workflow (screenshot, text recognition, recording) the user was about to
// start when a permission restart was asked for, kept across the restart in
// `pending-workflow.json` of the configuration folder and used at most once:
// the start-up reads and deletes the file, then the resume step or the
// coordinator takes the value.
//
// Threads: any. The lock guards only the in-memory value and is never held
// across file work; `set` writes the file first, so concurrent sets are
// ordered by one more lock around write-then-store, keeping the file and the
// value on the same workflow.

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "bridge/command_error.h"
#include "core/json.h"

namespace velmora::lifecycle {
struct LifecycleState;
}

namespace velmora::lifecycle {

enum class PendingWorkflow { screenshot, text, recording };

std::string_view workflow_word(PendingWorkflow workflow);
// Exactly one of the three words, letter case included.
std::optional<PendingWorkflow> workflow_from_word(std::string_view word);

// The file's content: {"workflow": word} (unknown members ignored) or the
// one-element array form; none for anything else.
std::optional<PendingWorkflow> parse_pending_workflow_file(std::string_view text);

class PendingWorkflowStore {
 public:
  PendingWorkflowStore() = default;

  // Start-up, before any window exists: reads the file into the value and
  // deletes it whatever it held; an unreadable or malformed file means none.
  void load(std::filesystem::path path);

  // Writes the file atomically (mode 0600, synced before the rename), then
  // stores the value. A failure leaves the value unchanged; its message is the
  // operating system's text.
  std::expected<void, std::error_code> set(PendingWorkflow workflow);
  std::optional<PendingWorkflow> peek() const;
  std::optional<PendingWorkflow> take();

 private:
  std::filesystem::path path() const;

  mutable std::mutex mutex_;
  std::filesystem::path path_;              // guarded by mutex_
  std::optional<PendingWorkflow> pending_;  // guarded by mutex_
  std::mutex set_order_;                    // serialises whole sets
};

// Commands: the taken workflow's word, or null.
std::optional<std::string> take_pending_workflow_word(PendingWorkflowStore& store);

// The command `pending_workflow`.
std::expected<std::optional<std::string>, bridge::CommandError> pending_workflow(std::shared_ptr<lifecycle::LifecycleState> state);

}  // namespace velmora::lifecycle
