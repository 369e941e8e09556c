/*
 * Lets each screenshot session be completed by one caller at a time and remembers recent
 * completions so that a repeat is refused. InProgressMark wraps the store: its begin reserves the
 * session, its destructor gives the reservation back, and complete turns it into a remembered
 * completion instead. Sessions with a pending archive are refused by begin and also use up room
 * under the same bound.
 */
#include "capture/session/completion_store.h"

#include <stdexcept>
#include <utility>

namespace velmora::capture::session {

namespace {

using bridge::CommandError;
using bridge::PublicErrorCode;

CommandError refused() {
  return CommandError(PublicErrorCode::output_failed, "Screenshot completion is already completed or in progress.", true);
}

CommandError history_unavailable() {
  return CommandError(PublicErrorCode::output_failed, "Screenshot history is temporarily unavailable.", true);
}

}  // namespace

std::expected<void, CommandError> ScreenshotCompletionStore::begin(std::string_view session_id) {
  auto began = state_.with_lock([&](ScreenshotCompletionState& state) -> bool {
    std::string id(session_id);
    // Running completions and pending archives share one bound, so many unsettled archives block
    // new sessions too.
    if (state.in_progress.size() + state.pending_archives.size() >= kCompletionBound) return false;
    if (state.completed_sessions.contains(id) || state.pending_archives.contains(id)) return false;
    // The insertion fails when the session is already in progress, which makes the check and the
    // reservation one step under the lock.
    return state.in_progress.insert(std::move(id)).second;
  });
  if (!began) {
    return std::unexpected(
        CommandError(PublicErrorCode::internal, "Screenshot completion state is temporarily unavailable.", true));
  }
  if (!*began) return std::unexpected(refused());
  return {};
}

void ScreenshotCompletionStore::finish(std::string_view session_id) {
  // Touches only the reservation, so a session already remembered as completed stays so.
  state_.with_lock([&](ScreenshotCompletionState& state) { state.in_progress.erase(std::string(session_id)); });
}

void ScreenshotCompletionStore::complete(std::string_view session_id) {
  state_.with_lock([&](ScreenshotCompletionState& state) {
    std::string id(session_id);
    state.in_progress.erase(id);
    // Queued only on first insertion, so the set and the queue hold the same ids and a repeated
    // complete neither duplicates an id nor renews its age.
    if (state.completed_sessions.insert(id).second) state.completion_order.push_back(std::move(id));
    while (state.completion_order.size() > kCompletionBound) {
      // The set entry goes first, because front is a reference that pop_front ends. Once
      // forgotten, the session can begin again.
      state.completed_sessions.erase(state.completion_order.front());
      state.completion_order.pop_front();
    }
  });
}

std::expected<void, CommandError> ScreenshotCompletionStore::require_archive_settled(std::string_view session_id) {
  auto pending = state_.with_lock(
      [&](ScreenshotCompletionState& state) { return state.pending_archives.contains(std::string(session_id)); });
  if (!pending) return std::unexpected(history_unavailable());
  if (*pending) {
    return std::unexpected(
        CommandError(PublicErrorCode::output_failed, "Screenshot history must be retried before another output.", true));
  }
  return {};
}

std::expected<void, CommandError> ScreenshotCompletionStore::record_pending_archive(std::string_view session_id,
                                                                                   PendingScreenshotArchive archive) {
  bool recorded = state_.with_lock([&](ScreenshotCompletionState& state) {
    // Replaces an earlier archive of the session and does not test the bound itself.
    state.pending_archives.insert_or_assign(std::string(session_id), std::move(archive));
  });
  if (!recorded) return std::unexpected(history_unavailable());
  return {};
}

void ScreenshotCompletionStore::break_for_testing() {
  try {
    state_.with_lock([](ScreenshotCompletionState&) { throw std::runtime_error("test fault"); });
  } catch (const std::runtime_error&) {
  }
}

std::expected<InProgressMark, CommandError> InProgressMark::begin(ScreenshotCompletionStore& store,
                                                                 std::string_view session_id) {
  if (auto began = store.begin(session_id); !began) return std::unexpected(began.error());
  // The mark is moved into the result, so the temporary's destructor runs before the caller has
  // it.
  return InProgressMark(store, std::string(session_id));
}

InProgressMark::InProgressMark(InProgressMark&& other) noexcept
    : store_(std::exchange(other.store_, nullptr)), session_id_(std::move(other.session_id_)) {}

InProgressMark::~InProgressMark() {
  // Covers early returns and exceptions. The mark holds a plain pointer, so the store must outlive
  // it.
  if (store_ != nullptr) store_->finish(session_id_);
}

void InProgressMark::complete() {
  if (store_ == nullptr) return;
  // The pointer is cleared before the call, so the destructor does not call finish and a second
  // complete does nothing.
  std::exchange(store_, nullptr)->complete(session_id_);
}

}  // namespace velmora::capture::session
