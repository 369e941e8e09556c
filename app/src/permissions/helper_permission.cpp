/*
 * Runs the helper once and turns its reply into a permission status. The path is checked, a
 * process slot reserved, the command run under the time-out and its output decoded, with each
 * failure reduced to one of two errors: helper_unavailable when the run could not start, protocol
 * for what goes wrong later.
 */
#include "permissions/helper_permission.h"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/helper_protocol.h"
#include "platform/linux/one_shot_run.h"

namespace velmora::permissions {

using platform::desktop::CaptureProviderError;
using recording::RecordingProviderError;

asio::awaitable<std::expected<platform::types::PermissionStatus, RecordingProviderError>> invoke_helper_within(
    std::filesystem::path helper, std::vector<std::string> arguments, std::chrono::steady_clock::duration timeout) {
  // A relative path would depend on the working directory, so only absolute ones are accepted.
  if (helper.empty() || !helper.is_absolute()) co_return std::unexpected(RecordingProviderError::helper_unavailable);
  core::child_process::Command command{helper.string(), std::move(arguments)};
  // The slot is new for each call, and its reservation moves into the run.
  auto slot = platform::linux::ProcessSlot::create();
  auto reservation = slot->begin(std::nullopt);
  if (!reservation) co_return std::unexpected(RecordingProviderError::helper_unavailable);
  // The run races its output against a deadline: both halves on one strand.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  std::expected<platform::linux::RunOutcome, CaptureProviderError> outcome = co_await asio::co_spawn(
      strand, platform::linux::run_bounded_command_with_timeout(std::move(command), timeout, std::move(*reservation)),
      asio::use_awaitable);
  // Only a failed spawn counts as unavailable; other run errors become protocol.
  if (!outcome) {
    co_return std::unexpected(outcome.error().kind == CaptureProviderError::Kind::spawn_failed
                                  ? RecordingProviderError::helper_unavailable
                                  : RecordingProviderError::protocol);
  }
  auto decoded = platform::helper_protocol::decode_response<platform::types::PermissionPayload>(outcome->output);
  if (!decoded) co_return std::unexpected(RecordingProviderError::protocol);
  co_return decoded->permission;
}

}  // namespace velmora::permissions
