/*
 * Keeps at most one notice in a lock-guarded slot and turns a notice into JSON for its reader.
 * Publishing overwrites the slot and taking empties it, so a second publish before a take discards
 * the first notice. When the lock gives no result, both report the same recoverable error.
 */
#include "capture/coordinator/coordinator_notice.h"

#include <stdexcept>

namespace velmora::capture::coordinator {

using bridge::CommandError;
using bridge::PublicErrorCode;

core::json::Json CoordinatorNotice::to_json() const {
  core::json::Json out = core::json::Json::object();
  if (const auto* failed = std::get_if<CaptureFailedNotice>(&value)) {
    out["kind"] = "captureFailed";
    out["workflow"] = failed->workflow;
    out["error"] = failed->error.to_json();
  } else {
    out["kind"] = "permissionHelp";
  }
  return out;
}

CommandError coordinator_state_unavailable() {
  return CommandError(PublicErrorCode::internal, "The coordinator state is temporarily unavailable.", true);
}

std::expected<void, CommandError> CoordinatorNoticeStore::publish(CoordinatorNotice notice) {
  bool stored = notice_.with_lock([&](std::optional<CoordinatorNotice>& waiting) { waiting = std::move(notice); });
  if (!stored) return std::unexpected(coordinator_state_unavailable());
  return {};
}

std::expected<std::optional<CoordinatorNotice>, CommandError> CoordinatorNoticeStore::take() {
  auto taken = notice_.with_lock([](std::optional<CoordinatorNotice>& waiting) { return std::exchange(waiting, std::nullopt); });
  if (!taken) return std::unexpected(coordinator_state_unavailable());
  // Two layers of optional meet here: the outer one said whether the lock worked, the inner one
  // says whether a notice was waiting.
  return std::move(*taken);
}

void CoordinatorNoticeStore::break_for_testing() {
  try {
    // The exception must leave the callback while the lock is held; that is what breaks the store.
    notice_.with_lock([](std::optional<CoordinatorNotice>&) { throw std::runtime_error("broken for testing"); });
  } catch (const std::runtime_error&) {
  }
}

}  // namespace velmora::capture::coordinator
