#pragma once
// The live capture backend of the running application: velmora-native through
// the capture provider (its worker for listings, one-shot runs for captures).

#include <functional>
#include <memory>

#include "capture/live_capture/backend.h"
#include "platform/linux/capture_provider.h"

namespace velmora::capture::live_capture {

inline constexpr auto kCaptureTimeout = std::chrono::seconds(20);

class ProviderBackend final : public CaptureBackend {
 public:
  // `activate` posts the activation to the main thread and completes when it ran;
  // the window presentation of the shell provides it.
  ProviderBackend(std::shared_ptr<platform::linux::LinuxCaptureProvider> provider,
                  std::function<asio::awaitable<void>(std::int32_t)> activate);

  asio::awaitable<std::expected<platform::types::CaptureContextPayload, CaptureProviderError>> capture_context()
      override;
  asio::awaitable<std::expected<platform::types::CapturedImagePayload, CaptureProviderError>> capture_reserved(
      platform::linux::Reservation reservation, platform::types::NativeCaptureRequest request,
      std::filesystem::path session_folder) override;
  asio::awaitable<void> activate_application(std::int32_t pid) override;

 private:
  std::shared_ptr<platform::linux::LinuxCaptureProvider> provider_;
  std::function<asio::awaitable<void>(std::int32_t)> activate_;
};

}  // namespace velmora::capture::live_capture
