#pragma once
// The helper-backed provider: the one object through which the rest of velmora
// runs velmora-native. It holds the shared capture slot, the capture worker and
// the text-recognition gate for the life of the application.

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "core/async.h"
#include "core/child_process.h"
#include "platform/desktop.h"
#include "platform/linux/capture_worker.h"
#include "platform/linux/media_devices.h"
#include "platform/linux/one_shot_run.h"
#include "platform/linux/process_slot.h"
#include "platform/types.h"

namespace velmora::platform::linux {

using namespace std::chrono_literals;

inline constexpr auto copy_timeout = 20s;

// The helper beside the running executable: the folder of /proc/self/exe.
std::filesystem::path default_helper_path();

// Guards the helper's text-recognition model: one recognition or warm-up at a
// time. The first recognition may have to load the model (60 s); once one has
// succeeded, 8 s is plenty.
class OcrModelGate {
 public:
  static constexpr auto cold_timeout = 60s;
  static constexpr auto warm_timeout = 8s;
  static constexpr auto warm_up_timeout = 60s;

  // Waits for the gate and runs `recognize(timeout)`; a result that decoded marks
  // the model warm for good.
  template <class T, class F>
  asio::awaitable<std::expected<T, CaptureProviderError>> recognize(F recognize) {
    auto guard = co_await mutex_->lock();
    if (!guard) co_return std::unexpected(CaptureProviderError::Kind::cancelled);
    std::expected<T, CaptureProviderError> result = co_await recognize(warmed_ ? warm_timeout : cold_timeout);
    if (result) warmed_ = true;
    co_return result;
  }

  // Runs `warm(timeout)` only when nobody holds the gate and no recognition has
  // succeeded yet; its outcome is ignored and leaves `warmed` as it was.
  template <class F>
  asio::awaitable<void> warm_up(F warm) {
    auto guard = mutex_->try_lock();
    if (!guard || warmed_) co_return;
    co_await warm(warm_up_timeout);
  }

  bool warmed() {
    auto guard = mutex_->try_lock();
    return guard && warmed_;
  }

 private:
  std::shared_ptr<core::async::AsyncMutex> mutex_ = core::async::AsyncMutex::create();
  bool warmed_ = false;  // guarded by mutex_
};

class LinuxCaptureProvider {
 public:
  // `helper` is velmora-native's path (default_helper_path() in the app).
  static std::shared_ptr<LinuxCaptureProvider> create(asio::any_io_executor executor, std::filesystem::path helper,
                                                      std::shared_ptr<MediaDevices> devices);

  // The command that starts velmora-native with exactly `arguments`.
  std::expected<core::child_process::Command, CaptureProviderError> helper_command(
      std::vector<std::string> arguments) const;

  // Reserves the shared capture slot for the operation `owner`.
  std::expected<Reservation, CaptureProviderError> reserve_capture(std::string_view owner);
  // Cancels and releases `owner`'s reservation; a running helper is killed and
  // its run releases the slot when it ends.
  void abort_reserved_capture(std::string_view owner);

  // The displays, windows and menu-bar elements, from the capture worker.
  asio::awaitable<std::expected<types::CaptureContextPayload, CaptureProviderError>> capture_context();
  // Puts a PNG on the clipboard through the helper.
  asio::awaitable<std::expected<void, CaptureProviderError>> copy_png(std::string_view path);
  // Starts the capture worker ahead of the first capture.
  asio::awaitable<void> prewarm();

  const std::shared_ptr<ProcessSlot>& slot() const { return slot_; }
  const std::shared_ptr<capture_worker::CaptureWorker>& capture_worker() const { return worker_; }
  OcrModelGate& ocr_gate() { return *ocr_gate_; }
  MediaDevices& media_devices() { return *devices_; }

 private:
  LinuxCaptureProvider() = default;

  std::filesystem::path helper_;
  std::shared_ptr<ProcessSlot> slot_;
  std::shared_ptr<capture_worker::CaptureWorker> worker_;
  std::shared_ptr<OcrModelGate> ocr_gate_;
  std::shared_ptr<MediaDevices> devices_;
};

enum class MediaKind { camera, microphone };

// Camera or microphone access. X11 has no prompt, so the answer comes from
// whether such a device is present.
asio::awaitable<std::expected<types::PermissionStatus, CaptureProviderError>> request_media_access(
    MediaDevices& devices, MediaKind kind);

}  // namespace velmora::platform::linux
