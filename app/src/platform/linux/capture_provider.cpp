#include "platform/linux/capture_provider.h"

#include <unistd.h>

#include <asio/this_coro.hpp>

#include "platform/install_root.h"

namespace velmora::platform::linux {

namespace cp = core::child_process;
using Kind = CaptureProviderError::Kind;

// The helper of the tree this process started from: an installed update does
// not hand a running application the next version's helper.
std::filesystem::path default_helper_path() {
  const auto& root = platform::InstallRoot::current();
  if (root.path().empty()) return {};
  return root.own_program("velmora-native");
}

std::shared_ptr<LinuxCaptureProvider> LinuxCaptureProvider::create(asio::any_io_executor executor,
                                                                   std::filesystem::path helper,
                                                                   std::shared_ptr<MediaDevices> devices) {
  // A helper that exits under us must fail our write, not end velmora.
  cp::ignore_sigpipe();
  auto provider = std::shared_ptr<LinuxCaptureProvider>(new LinuxCaptureProvider());
  provider->helper_ = std::move(helper);
  provider->slot_ = ProcessSlot::create();
  provider->worker_ = capture_worker::CaptureWorker::create(std::move(executor));
  provider->ocr_gate_ = std::make_shared<OcrModelGate>();
  provider->devices_ = std::move(devices);
  return provider;
}

std::expected<cp::Command, CaptureProviderError> LinuxCaptureProvider::helper_command(
    std::vector<std::string> arguments) const {
  if (helper_.empty() || !helper_.is_absolute()) return std::unexpected(Kind::spawn_failed);
  return cp::Command{helper_.string(), std::move(arguments)};
}

std::expected<Reservation, CaptureProviderError> LinuxCaptureProvider::reserve_capture(std::string_view owner) {
  return slot_->begin(owner);
}

void LinuxCaptureProvider::abort_reserved_capture(std::string_view owner) {
  if (slot_->cancel_for_owner(owner)) slot_->finish_for_owner(owner);
}

asio::awaitable<std::expected<types::CaptureContextPayload, CaptureProviderError>>
LinuxCaptureProvider::capture_context() {
  auto command = helper_command({});
  if (!command) co_return std::unexpected(command.error());
  auto slot = ProcessSlot::create();
  auto reservation = slot->begin(std::nullopt);
  if (!reservation) co_return std::unexpected(reservation.error());
  // Named, not braced inside the co_await: g++ 12 miscompiles that form.
  std::vector<std::string> arguments{"list", "--exclude-parent-application"};
  capture_worker::Result<capture_worker::Exchange> reply =
      co_await worker_->invoke(std::move(*command), std::move(arguments), std::move(*reservation));
  if (!reply) co_return std::unexpected(reply.error());
  co_return decode_helper_result<types::CaptureContextPayload>(reply->ok, reply->frame);
}

asio::awaitable<std::expected<void, CaptureProviderError>> LinuxCaptureProvider::copy_png(std::string_view path) {
  // The path travels on the command line; JSON replies and logs need it as text.
  if (!core::json::write(core::json::Json(std::string(path)))) co_return std::unexpected(Kind::invalid_request);
  auto command = helper_command({"copy", "--path", std::string(path)});
  if (!command) co_return std::unexpected(command.error());
  auto slot = ProcessSlot::create();
  auto reservation = slot->begin(std::nullopt);
  if (!reservation) co_return std::unexpected(reservation.error());
  std::expected<RunOutcome, CaptureProviderError> outcome =
      co_await run_bounded_command_with_timeout(std::move(*command), copy_timeout, std::move(*reservation));
  if (!outcome) co_return std::unexpected(outcome.error());
  auto copied = decode_helper_result<types::OperationPayload>(outcome->exit_success, outcome->output);
  if (!copied) co_return std::unexpected(copied.error());
  co_return std::expected<void, CaptureProviderError>{};
}

asio::awaitable<void> LinuxCaptureProvider::prewarm() {
  auto command = helper_command({});
  if (!command) co_return;
  co_await worker_->prewarm(std::move(*command));
}

asio::awaitable<std::expected<types::PermissionStatus, CaptureProviderError>> request_media_access(
    MediaDevices& devices, MediaKind kind) {
  bool present = kind == MediaKind::camera ? devices.has_camera() : devices.has_microphone();
  // Nothing to ask on X11: a present device may be used; without one the feature
  // is unavailable here rather than refused by the user.
  co_return present ? types::PermissionStatus::granted : types::PermissionStatus::restricted;
}

}  // namespace velmora::platform::linux
