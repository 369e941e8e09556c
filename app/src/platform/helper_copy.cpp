/*
 * Has the helper copy an image file, and reports success or the first error met. The path and the
 * helper's location are checked before anything starts; then a slot is reserved, the child runs
 * under a time limit and its reply is decoded.
 */
#include "platform/helper_copy.h"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/linux/capture_provider.h"
#include "platform/linux/one_shot_run.h"

namespace velmora::platform {

namespace cp = core::child_process;
using platform::desktop::CaptureProviderError;
using Kind = CaptureProviderError::Kind;

asio::awaitable<std::expected<void, CaptureProviderError>> copy_image_file(std::filesystem::path helper,
                                                                           std::string path) {
  // Only whether the path can be written as JSON matters here; the written text is dropped, and
  // the command gets the path itself.
  if (!core::json::write(core::json::Json(path))) co_return std::unexpected(Kind::invalid_request);
  if (helper.empty() || !helper.is_absolute()) co_return std::unexpected(Kind::spawn_failed);
  cp::Command command{helper.string(), {"copy", "--path", path}};
  // Its own slot: a clipboard copy never waits behind a running capture.
  auto slot = platform::linux::ProcessSlot::create();
  auto reservation = slot->begin(std::nullopt);
  if (!reservation) co_return std::unexpected(reservation.error());
  // The run races its output against a deadline: both halves on one strand.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  std::expected<platform::linux::RunOutcome, CaptureProviderError> outcome = co_await asio::co_spawn(
      strand,
      platform::linux::run_bounded_command_with_timeout(std::move(command), platform::linux::copy_timeout,
                                                        std::move(*reservation)),
      asio::use_awaitable);
  // Two failures are kept apart: here the run gave no outcome, while below it did, but its exit
  // state and output did not decode to a good reply.
  if (!outcome) co_return std::unexpected(outcome.error());
  auto copied =
      platform::linux::decode_helper_result<platform::types::OperationPayload>(outcome->exit_success, outcome->output);
  if (!copied) co_return std::unexpected(copied.error());
  co_return std::expected<void, CaptureProviderError>{};
}

}  // namespace velmora::platform
