/*
 * Tracks captures from begin to finish in one locked map, where an entry holds either the running
 * operation or an empty optional that marks a cancel. A capture registers with begin, asks
 * is_active whether it still counts, and leaves through finish_operation or finish_session. The
 * cancel calls swap active entries for markers and hand the old contents back, so the caller can
 * stop the work after the lock is released. Ids are parsed before the lock is taken, so a
 * malformed id is reported as invalid even when the store is broken.
 */
#include "capture/session/capture_operations.h"

#include <stdexcept>

namespace velmora::capture::session {

namespace {

using bridge::CommandError;
using bridge::PublicErrorCode;
using Map = std::map<core::Uuid, CaptureOperation>;

std::expected<core::Uuid, CaptureOperationsError> parse_id(std::string_view text) {
  auto id = core::Uuid::parse_any(text);
  if (!id) return std::unexpected(CaptureOperationsError::invalid_id);
  return *id;
}

}  // namespace

CommandError to_command_error(CaptureOperationsError error) {
  switch (error) {
    case CaptureOperationsError::invalid_id:
      return CommandError(PublicErrorCode::invalid_target, "The capture operation identifier is invalid.", true);
    case CaptureOperationsError::already_active:
      return CommandError(PublicErrorCode::capture_unavailable, "This capture operation is already active.", true);
    case CaptureOperationsError::unavailable:
      break;
  }
  // Shared by the unavailable case and by a value outside the enumeration.
  return CommandError(PublicErrorCode::internal, "Capture state is temporarily unavailable.", true);
}

std::expected<bool, CaptureOperationsError> CaptureOperations::begin(std::string_view operation_id,
                                                                     std::string_view session_id,
                                                                     std::string_view capture_session_id,
                                                                     bool uses_helper) {
  auto id = parse_id(operation_id);
  if (!id) return std::unexpected(id.error());
  // Two layers come back: the outer one is empty when the lock is broken, the inner one carries
  // the answer or already_active.
  auto began = operations_.with_lock([&](Map& operations) -> std::expected<bool, CaptureOperationsError> {
    auto it = operations.find(*id);
    if (it != operations.end()) {
      if (it->second) return std::unexpected(CaptureOperationsError::already_active);
      // The marker is used up here: after a cancel of an id, the first begin answers false and a
      // second begin with that id registers normally.
      operations.erase(it);
      return false;
    }
    operations.emplace(*id, ActiveOperation{std::string(session_id), std::string(capture_session_id), uses_helper});
    return true;
  });
  if (!began) return std::unexpected(CaptureOperationsError::unavailable);
  return *began;
}

std::expected<bool, CaptureOperationsError> CaptureOperations::is_active(std::string_view operation_id,
                                                                         std::string_view session_id) {
  auto id = parse_id(operation_id);
  if (!id) return std::unexpected(id.error());
  auto active = operations_.with_lock([&](Map& operations) {
    auto it = operations.find(*id);
    // A missing entry, a marker and an entry of another session all answer false.
    return it != operations.end() && it->second && it->second->session_id == session_id;
  });
  if (!active) return std::unexpected(CaptureOperationsError::unavailable);
  return *active;
}

std::expected<void, CaptureOperationsError> CaptureOperations::finish_operation(std::string_view operation_id) {
  auto id = parse_id(operation_id);
  if (!id) return std::unexpected(id.error());
  // Erasing an absent id also succeeds, so finishing twice is harmless.
  if (!operations_.with_lock([&](Map& operations) { operations.erase(*id); })) {
    return std::unexpected(CaptureOperationsError::unavailable);
  }
  return {};
}

std::expected<void, CaptureOperationsError> CaptureOperations::finish_session(std::string_view session_id) {
  bool done = operations_.with_lock([&](Map& operations) {
    // Markers carry no session to compare, so the test for a value must come before the member
    // access.
    std::erase_if(operations, [&](const auto& entry) { return entry.second && entry.second->session_id == session_id; });
  });
  if (!done) return std::unexpected(CaptureOperationsError::unavailable);
  return {};
}

std::expected<CaptureOperation, CaptureOperationsError> CaptureOperations::cancel(std::string_view operation_id) {
  auto id = parse_id(operation_id);
  if (!id) return std::unexpected(id.error());
  auto replaced = operations_.with_lock([&](Map& operations) {
    // Pruning runs before the lookup, so no iterator is held across the erasures. Active entries
    // are kept, so the map can still grow past the threshold. With 60 markers and 4 active
    // entries, cancelling a new id leaves the 4 and one fresh marker.
    if (operations.size() >= kMarkerPruneThreshold) {
      std::erase_if(operations, [](const auto& entry) { return !entry.second.has_value(); });
    }
    CaptureOperation previous;
    auto it = operations.find(*id);
    if (it != operations.end()) {
      previous = std::move(it->second);
      // A moved-from optional still holds a value, so without this reset the entry would go on
      // counting as active.
      it->second.reset();
    } else {
      operations.emplace(*id, std::nullopt);
    }
    // Empty both for an unknown id and for one already cancelled; only a running operation gives
    // the caller something to stop.
    return previous;
  });
  if (!replaced) return std::unexpected(CaptureOperationsError::unavailable);
  return std::move(*replaced);
}

std::optional<std::vector<ActiveOperation>> CaptureOperations::cancel_capture_session(
    std::string_view capture_session_id) {
  return operations_.with_lock([&](Map& operations) {
    std::vector<ActiveOperation> cancelled;
    for (auto& [id, entry] : operations) {
      if (!entry || entry->capture_session_id != capture_session_id) continue;
      cancelled.push_back(std::move(*entry));
      // Needed after the move for the same reason as in cancel; the key stays, so the capture's
      // next is_active answers false.
      entry.reset();
    }
    return cancelled;
  });
}

std::size_t CaptureOperations::size() {
  // A broken store reports 0, the same as an empty one.
  return operations_.with_lock([](Map& operations) { return operations.size(); }).value_or(0);
}

void CaptureOperations::break_for_testing() {
  try {
    // The exception has to leave the callback while the lock is held, as that is what breaks the
    // store; it is caught just outside.
    operations_.with_lock([](Map&) { throw std::runtime_error("test fault"); });
  } catch (const std::runtime_error&) {
  }
}

}  // namespace velmora::capture::session
