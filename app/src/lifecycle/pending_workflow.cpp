/*
 * Carries one chosen workflow over a process restart, through a small JSON file and a value in
 * memory. One process writes the file with `set`; the next one reads and deletes it in `load`, and
 * the value is then handed out once by `take`. `load` has to run before `set`, because it also
 * supplies the path that `set` writes to. The value and the path share one mutex, which is
 * released during file work.
 */
#include "lifecycle/pending_workflow.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>
#include <fstream>
#include <iterator>
#include <span>

#include "core/atomic_write.h"
#include "core/log.h"
#include "lifecycle/lifecycle_state.h"

namespace velmora::lifecycle {

namespace {

// Indexed by the enumerator's value, so the order must match `PendingWorkflow`: index 1 is "text"
// both here and in the enum. A new enumerator needs its word at the same position.
constexpr std::array<std::string_view, 3> kWords = {"screenshot", "text", "recording"};

}  // namespace

std::string_view workflow_word(PendingWorkflow workflow) { return kWords[static_cast<std::size_t>(workflow)]; }

std::optional<PendingWorkflow> workflow_from_word(std::string_view word) {
  for (std::size_t i = 0; i < kWords.size(); ++i) {
    if (kWords[i] == word) return static_cast<PendingWorkflow>(i);
  }
  return std::nullopt;
}

std::optional<PendingWorkflow> parse_pending_workflow_file(std::string_view text) {
  auto parsed = core::json::parse_strict(text);
  if (!parsed) return std::nullopt;
  const core::json::Json* word = nullptr;
  if (parsed->is_object()) {
    auto found = parsed->find("workflow");
    if (found == parsed->end()) return std::nullopt;
    word = &*found;
  } else if (parsed->is_array() && parsed->size() == 1) {
    // `["text"]` takes this branch and yields "text". An empty or longer array leaves `word` null
    // and is rejected below.
    word = &(*parsed)[0];
  }
  if (word == nullptr || !word->is_string()) return std::nullopt;
  return workflow_from_word(word->get_ref<const std::string&>());
}

void PendingWorkflowStore::load(std::filesystem::path path) {
  std::optional<PendingWorkflow> found;
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file sets other stream bits but not `bad`, so only a real read error
    // discards the text.
    bool read = !in.bad();
    in.close();
    if (read) found = parse_pending_workflow_file(text);
    // Deleted whatever it held, so that no later start-up resumes it again.
    std::error_code ignored;
    // A failed deletion is ignored and the value read is still used.
    std::filesystem::remove(path, ignored);
  }
  std::lock_guard lock(mutex_);
  // `path` is moved only now because the read and the deletion above still needed it.
  path_ = std::move(path);
  pending_ = found;
}

std::filesystem::path PendingWorkflowStore::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

std::expected<void, std::error_code> PendingWorkflowStore::set(PendingWorkflow workflow) {
  // Taken before `mutex_` and held to the end. `path()` locks `mutex_` by itself, and that mutex
  // is not recursive, so it must not be held already at this point.
  std::lock_guard order(set_order_);
  const std::filesystem::path target = path();
  // Before `load` the path is empty, so `set` ends here with invalid_argument and writes nothing.
  if (!target.has_parent_path() || target.filename().empty())
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  std::string text = "{\"workflow\":\"";
  text += workflow_word(workflow);
  text += "\"}";
  // Cleared so that a value left by an earlier call is not reported as this write's error. If the
  // write fails without setting it, EIO stands in below.
  errno = 0;
  auto written = core::atomic_write::write_file(target.string(), std::as_bytes(std::span(text.data(), text.size())));
  if (!written) {
    int saved = errno != 0 ? errno : EIO;
    core::log::line("pending_workflow_write_failed", {{"errno", std::to_string(saved)}});
    return std::unexpected(std::error_code(saved, std::generic_category()));
  }
  std::lock_guard lock(mutex_);
  // Reached only after the file was written, so memory never names a workflow that failed to save.
  pending_ = workflow;
  return {};
}

std::optional<PendingWorkflow> PendingWorkflowStore::peek() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

std::optional<PendingWorkflow> PendingWorkflowStore::take() {
  std::lock_guard lock(mutex_);
  // Reading and clearing happen under one lock, so of two concurrent callers only one gets the
  // value. The file is not touched here.
  return std::exchange(pending_, std::nullopt);
}

std::optional<std::string> take_pending_workflow_word(PendingWorkflowStore& store) {
  auto taken = store.take();
  if (!taken) return std::nullopt;
  return std::string(workflow_word(*taken));
}

std::expected<std::optional<std::string>, bridge::CommandError> pending_workflow(std::shared_ptr<lifecycle::LifecycleState> state) {
  return take_pending_workflow_word(state->pending_workflow);
}

}  // namespace velmora::lifecycle
