/*
 * Turns a helper path into a command, and runs a command under a fresh ProcessSlot reservation,
 * giving back the run's outcome or a CaptureProviderError.
 */
#include "platform/linux/own_slot_run.h"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/linux/process_slot.h"

namespace velmora::platform::linux {

using Kind = CaptureProviderError::Kind;

std::expected<core::child_process::Command, CaptureProviderError> helper_command_at(
    const std::filesystem::path& helper, std::vector<std::string> arguments) {
  if (helper.empty() || !helper.is_absolute()) return std::unexpected(Kind::spawn_failed);
  return core::child_process::Command{helper.string(), std::move(arguments)};
}

asio::awaitable<std::expected<RunOutcome, CaptureProviderError>> run_in_own_slot(
    core::child_process::Command command, std::chrono::steady_clock::duration timeout) {
  auto slot = ProcessSlot::create();
  // No owner is recorded, so nothing can address this run by name. The reservation holds a shared
  // pointer to the slot, which keeps the slot alive for as long as the run holds the reservation.
  auto reservation = slot->begin(std::nullopt);
  if (!reservation) co_return std::unexpected(reservation.error());
  // The run races its output against a deadline: both halves on one strand.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  // The run executes on the strand while this coroutine waits for it on the caller's executor.
  std::expected<RunOutcome, CaptureProviderError> outcome = co_await asio::co_spawn(
      strand, run_bounded_command_with_timeout(std::move(command), timeout, std::move(*reservation)),
      asio::use_awaitable);
  co_return outcome;
}

}  // namespace velmora::platform::linux
