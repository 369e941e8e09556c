/*
 * Keeps one capture request per screenshot session in a locked map, written by record, copied out
 * by get and dropped by remove. A broken lock gives an internal error from each of the three,
 * while a session without a target is an error only for get.
 */
#include "capture/session/captured_targets.h"

#include <optional>
#include <stdexcept>

namespace velmora::capture::session {

namespace {

using bridge::CommandError;
using bridge::PublicErrorCode;
using platform::types::CaptureRequest;
using Map = std::unordered_map<std::string, CaptureRequest>;

CommandError unavailable() {
  return CommandError(PublicErrorCode::internal, "Capture state is temporarily unavailable.", true);
}

}  // namespace

std::expected<void, CommandError> CapturedTargets::record(std::string_view session_id, CaptureRequest request) {
  if (!targets_.with_lock([&](Map& targets) { targets.insert_or_assign(std::string(session_id), std::move(request)); })) {
    return std::unexpected(unavailable());
  }
  return {};
}

std::expected<CaptureRequest, CommandError> CapturedTargets::get(std::string_view session_id) {
  // The outer optional is empty when the lock is broken, the inner one when the session has no
  // target; the two lead to different errors below.
  auto found = targets_.with_lock([&](Map& targets) -> std::optional<CaptureRequest> {
    auto it = targets.find(std::string(session_id));
    if (it == targets.end()) return std::nullopt;
    // Returns a copy, so the stored target stays and can be read again.
    return it->second;
  });
  if (!found) return std::unexpected(unavailable());
  if (!*found) {
    return std::unexpected(CommandError(PublicErrorCode::invalid_target, "The capture session is no longer available.", true));
  }
  // Moves out of that local copy, not out of the map.
  return std::move(**found);
}

std::expected<void, CommandError> CapturedTargets::remove(std::string_view session_id) {
  if (!targets_.with_lock([&](Map& targets) { targets.erase(std::string(session_id)); })) {
    return std::unexpected(unavailable());
  }
  return {};
}

void CapturedTargets::break_for_testing() {
  try {
    targets_.with_lock([](Map&) { throw std::runtime_error("test fault"); });
  } catch (const std::runtime_error&) {
  }
}

}  // namespace velmora::capture::session
