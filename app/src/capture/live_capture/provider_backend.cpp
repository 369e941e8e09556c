/*
 * Serves window listings by forwarding to the capture provider, and runs each image capture as a
 * separate helper command under a timeout. A capture encodes its request, builds the command, runs
 * it and decodes the output, with failures turned into CaptureProviderError. The slot reservation
 * travels along and changes hands only when the run starts.
 */
#include "capture/live_capture/provider_backend.h"

#include "core/base64.h"
#include "platform/helper_protocol.h"
#include "platform/linux/one_shot_run.h"

namespace velmora::capture::live_capture {

using Kind = CaptureProviderError::Kind;

ProviderBackend::ProviderBackend(std::shared_ptr<platform::linux::LinuxCaptureProvider> provider,
                                 std::function<asio::awaitable<void>(std::int32_t)> activate)
    : provider_(std::move(provider)), activate_(std::move(activate)) {}

asio::awaitable<std::expected<platform::types::CaptureContextPayload, CaptureProviderError>>
ProviderBackend::capture_context() {
  co_return co_await provider_->capture_context();
}

asio::awaitable<std::expected<platform::types::CapturedImagePayload, CaptureProviderError>>
ProviderBackend::capture_reserved(platform::linux::Reservation reservation,
                                  platform::types::NativeCaptureRequest request,
                                  std::filesystem::path session_folder) {
  auto encoded = core::json::write(request.to_json());
  if (!encoded) {
    // The run below has not taken the reservation yet, so this exit and the next must finish it
    // themselves.
    reservation.slot->finish(reservation);
    co_return std::unexpected(Kind::invalid_request);
  }
  // Base64 lets the JSON travel as one plain command argument without quoting.
  auto command = provider_->helper_command({"capture", "--request-json", core::base64::encode(*encoded)});
  if (!command) {
    reservation.slot->finish(reservation);
    co_return std::unexpected(command.error());
  }
  // The reservation moves into the run here and must not be touched afterwards.
  std::expected<platform::linux::RunOutcome, CaptureProviderError> outcome =
      co_await platform::linux::run_bounded_command_with_timeout(std::move(*command), kCaptureTimeout,
                                                                 std::move(reservation));
  if (!outcome) co_return std::unexpected(outcome.error());
  if (!outcome->exit_success) {
    // A failed exit may still carry the helper's own error in its output, which is preferred.
    // Output that decodes as a success despite the failed exit is reported as process_failed.
    auto failed = platform::linux::decode_helper_result<platform::types::CapturedImagePayload>(false, outcome->output);
    co_return std::unexpected(failed ? CaptureProviderError(Kind::process_failed) : failed.error());
  }
  auto decoded = platform::helper_protocol::decode_captured_response(outcome->output, session_folder.native());
  if (!decoded) co_return std::unexpected(platform::desktop::from_protocol_error(decoded.error()));
  co_return std::move(*decoded);
}

asio::awaitable<void> ProviderBackend::activate_application(std::int32_t pid) {
  // Calling an empty std::function would throw, so without a callback this completes at once.
  if (activate_) co_await activate_(pid);
}

}  // namespace velmora::capture::live_capture
