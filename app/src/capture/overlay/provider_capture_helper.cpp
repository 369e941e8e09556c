/*
 * Adapts the Linux capture provider to the CaptureHelper interface. A freeze passes through four
 * steps: build the helper command, reserve the capture for its owner, exchange one request with
 * the capture worker, decode the reply; the first step that fails ends it with its error. The
 * text-recognition warm-up bypasses the worker and runs its own bounded process under the
 * provider's gate. The helper and each warm run share ownership of the provider.
 */
#include "capture/overlay/provider_capture_helper.h"

#include "capture/capture_preparation.h"
#include "platform/session_capabilities.h"

namespace velmora::capture::overlay {
namespace {

using capture::capture_preparation::PreparedPayload;
namespace pl = platform::linux;

// A freeze the request's limit let through is never refused for its timing.
static_assert(std::chrono::duration<double, std::milli>(pl::capture_worker::prepare_timeout).count() <=
              capture::capture_preparation::kMaxTimingMs);

// One bounded `warm-text-recognition` run; whatever its outcome, a warm-up
// reports nothing.
struct WarmRun {
  // A share of its own, so the provider stays alive while the gate holds or runs this.
  std::shared_ptr<pl::LinuxCaptureProvider> provider;

  asio::awaitable<void> operator()(std::chrono::steady_clock::duration timeout) const {
    auto command = provider->helper_command({"warm-text-recognition"});
    if (!command) co_return;
    auto slot = pl::ProcessSlot::create();
    auto reservation = slot->begin(std::nullopt);
    // Without a reservation no process is started; the run ends as quietly as it does without a
    // command.
    if (!reservation) co_return;
    (void)co_await pl::run_bounded_command_with_timeout(std::move(*command), timeout, std::move(*reservation));
  }
};

class ProviderCaptureHelper final : public CaptureHelper {
 public:
  explicit ProviderCaptureHelper(std::shared_ptr<pl::LinuxCaptureProvider> provider)
      : provider_(std::move(provider)) {}

  asio::awaitable<std::expected<PreparedPayload, CaptureProviderError>> prepare_capture(std::string request_base64,
                                                                                       std::string owner) override {
    auto command = provider_->helper_command({});
    if (!command) co_return std::unexpected(command.error());
    // Reserved only once the command exists, so a missing helper never takes a reservation. From
    // here the reservation moves into the worker call.
    auto reservation = provider_->reserve_capture(owner);
    if (!reservation) co_return std::unexpected(reservation.error());
    // Named, not braced inside the co_await: g++ 12 miscompiles that form.
    std::vector<std::string> arguments{"prepare-capture", "--request-json", std::move(request_base64)};
    // Only a Wayland freeze waits on the desktop's portal; an X11 one that
    // takes longer than any request has gone wrong.
    const auto limit = platform::running_session().kind == core::SessionKind::wayland
                           ? pl::capture_worker::prepare_timeout
                           : pl::capture_worker::request_timeout;
    pl::capture_worker::Result<pl::capture_worker::Exchange> reply =
        co_await provider_->capture_worker()->invoke_with_timeout(std::move(*command), std::move(arguments),
                                                                  std::move(*reservation), limit);
    // No reply means the exchange itself failed; a reply can still carry the helper's own refusal,
    // which the decoding below tells apart by its ok flag.
    if (!reply) co_return std::unexpected(reply.error());
    co_return pl::decode_helper_result<PreparedPayload>(reply->ok, reply->frame);
  }

  asio::awaitable<std::expected<Context, CaptureProviderError>> capture_context() override {
    co_return co_await provider_->capture_context();
  }

  asio::awaitable<void> prewarm_worker() override { co_await provider_->prewarm(); }

  asio::awaitable<void> warm_text_recognition() override {
    WarmRun run{provider_};
    // The gate receives the run as a callable and supplies the timeout it is called with.
    co_await provider_->ocr_gate().warm_up(std::move(run));
  }

 private:
  // Must not be null: the methods dereference it without a check.
  std::shared_ptr<pl::LinuxCaptureProvider> provider_;
};

}  // namespace

std::shared_ptr<CaptureHelper> make_provider_capture_helper(
    std::shared_ptr<platform::linux::LinuxCaptureProvider> provider) {
  return std::make_shared<ProviderCaptureHelper>(std::move(provider));
}

}  // namespace velmora::capture::overlay
