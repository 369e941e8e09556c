#pragma once
// What the live capture commands need of the helper and the desktop: a fresh
// capture context, one capture run under a reserved slot, and the activation of
// another application's window before it is captured. The running application
// uses the helper-backed form (provider_backend.h); tests give a fake.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <filesystem>

#include "platform/desktop.h"
#include "platform/linux/process_slot.h"
#include "platform/types.h"

namespace velmora::capture::live_capture {

using platform::desktop::CaptureProviderError;

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;

  virtual asio::awaitable<std::expected<platform::types::CaptureContextPayload, CaptureProviderError>>
  capture_context() = 0;

  // Runs the helper's capture under `reservation` (20 s at most) and always ends
  // the reservation. The reported image must lie inside `session_folder`.
  virtual asio::awaitable<std::expected<platform::types::CapturedImagePayload, CaptureProviderError>>
  capture_reserved(platform::linux::Reservation reservation, platform::types::NativeCaptureRequest request,
                   std::filesystem::path session_folder) = 0;

  // Brings the application with this process id forward and waits until that has
  // happened or failed; the outcome does not matter to the capture.
  virtual asio::awaitable<void> activate_application(std::int32_t pid) = 0;
};

}  // namespace velmora::capture::live_capture
