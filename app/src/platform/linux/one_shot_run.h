#pragma once
// One helper command run once under a reserved slot, with a time-out and output
// limits, and the decoding of what it printed.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "core/child_process.h"
#include "platform/desktop.h"
#include "platform/helper_protocol.h"
#include "platform/linux/process_slot.h"

namespace velmora::platform::linux {

// What a finished run gives: whether the helper exited with status 0, and its
// standard output.
struct RunOutcome {
  bool exit_success = false;
  std::string output;
};

// Standard output and, separately, standard error are each held to this.
inline constexpr std::size_t helper_output_limit = helper_protocol::reply_limit;

// Starts the helper under `reservation` (never when it was cancelled first),
// collects its output against the time-out and always ends the reservation. A
// time-out or an output limit kills the helper; a cancel of the slot kills it
// from the cancelling task and makes the result Cancelled whatever came out.
// Runs on the calling coroutine's executor (a strand).
asio::awaitable<std::expected<RunOutcome, CaptureProviderError>> run_bounded_command_with_timeout(
    core::child_process::Command command, std::chrono::steady_clock::duration timeout, Reservation reservation);

// The reply of a one-shot run (or a capture worker's reply line with its `ok`):
// the helper's own error whatever the exit, a protocol failure for anything the
// reply checks refuse, and ProcessFailed for a good reply with a failed exit.
template <helper_protocol::ReplyPayload T>
std::expected<T, CaptureProviderError> decode_helper_result(bool exit_success, std::string_view output) {
  if (output.size() > helper_protocol::reply_limit)
    return std::unexpected(CaptureProviderError::Kind::protocol_failed);
  auto decoded = helper_protocol::decode_response<T>(output);
  if (!decoded) return std::unexpected(desktop::from_protocol_error(decoded.error()));
  if (!exit_success) return std::unexpected(CaptureProviderError::Kind::process_failed);
  return std::move(*decoded);
}

}  // namespace velmora::platform::linux
