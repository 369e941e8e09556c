#pragma once
// Fakes of the desktop and helper ports of the capture commands, recording what
// they were asked.

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "capture/display_tracker/capture_desktop.h"
#include "capture/live_capture/backend.h"
#include "commands/app_state.h"

namespace velmora::capture::testing {

class FakeDesktop final : public display_tracker::CaptureDesktop {
 public:
  struct Emitted {
    std::string event;
    core::json::Json payload;
    std::string session;  // set when sent only to that capture session's overlays
  };

  std::atomic<bool> overlays{true};
  std::atomic<bool> pointer_available{true};
  // False: a reading is only where a server that sees some surfaces last saw it.
  std::atomic<bool> pointer_live{true};
  std::atomic<bool> emits_work{true};

  void set_pointer(std::optional<display_tracker::Point> p) {
    std::lock_guard lock(mutex_);
    pointer_ = p;
  }
  // The next reading of the pointer runs `hold` once it has read it, before it
  // answers: a reading held on its way back.
  void hold_next_reading(std::function<void()> hold) {
    std::lock_guard lock(mutex_);
    hold_ = std::move(hold);
  }
  std::vector<Emitted> emitted() {
    std::lock_guard lock(mutex_);
    return emitted_;
  }
  std::vector<std::string> focused() {
    std::lock_guard lock(mutex_);
    return focused_;
  }

  std::unique_ptr<display_tracker::PointerSource> open_pointer() override {
    if (!pointer_available) return nullptr;
    struct Source final : display_tracker::PointerSource {
      FakeDesktop* desktop;
      explicit Source(FakeDesktop* d) : desktop(d) {}
      std::optional<display_tracker::Point> query(const platform::types::CaptureContextPayload&) override {
        std::optional<display_tracker::Point> reading;
        std::function<void()> hold;
        {
          std::lock_guard lock(desktop->mutex_);
          reading = desktop->pointer_;
          hold = std::exchange(desktop->hold_, {});
        }
        if (hold) hold();
        return reading;
      }
      bool live() const override { return desktop->pointer_live; }
    };
    return std::make_unique<Source>(this);
  }
  bool capture_overlays_exist() override { return overlays; }
  void focus_overlay(const std::string& label) override {
    std::lock_guard lock(mutex_);
    focused_.push_back(label);
  }
  bool emit(std::string_view event, core::json::Json payload) override {
    if (!emits_work) return false;
    std::lock_guard lock(mutex_);
    emitted_.push_back({std::string(event), std::move(payload), {}});
    return true;
  }
  bool emit_to_capture_session(std::string_view session_id, std::string_view event,
                               core::json::Json payload) override {
    if (!emits_work) return false;
    std::lock_guard lock(mutex_);
    emitted_.push_back({std::string(event), std::move(payload), std::string(session_id)});
    return true;
  }
  std::optional<platform::types::UiElementInfo> hit_test(const display_tracker::AccessibilityHitTestRequest&) override {
    return std::nullopt;
  }

 private:
  std::mutex mutex_;
  std::optional<display_tracker::Point> pointer_;  // guarded by mutex_
  std::function<void()> hold_;                     // guarded by mutex_
  std::vector<Emitted> emitted_;                   // guarded by mutex_
  std::vector<std::string> focused_;               // guarded by mutex_
};

// A helper that writes the PNG the test gives it into the requested output path
// and answers as velmora-native would; it honours a cancelled reservation as the
// real run does.
class FakeBackend final : public live_capture::CaptureBackend {
 public:
  using Writer = std::function<std::expected<platform::types::CapturedImagePayload, live_capture::CaptureProviderError>(
      const platform::types::NativeCaptureRequest&)>;
  Writer write;
  std::function<void(std::int32_t)> on_activate;
  std::vector<std::string> calls;  // one word per call, in order
  std::vector<std::int32_t> activated;
  std::optional<platform::types::CaptureContextPayload> next_context;

  asio::awaitable<std::expected<platform::types::CaptureContextPayload, live_capture::CaptureProviderError>>
  capture_context() override {
    calls.push_back("list");
    if (!next_context) co_return std::unexpected(live_capture::CaptureProviderError::Kind::timed_out);
    co_return *next_context;
  }
  asio::awaitable<std::expected<platform::types::CapturedImagePayload, live_capture::CaptureProviderError>>
  capture_reserved(platform::linux::Reservation reservation, platform::types::NativeCaptureRequest request,
                   std::filesystem::path) override {
    calls.push_back("capture");
    bool cancelled = reservation.slot->finish(reservation);
    if (cancelled) co_return std::unexpected(live_capture::CaptureProviderError::Kind::cancelled);
    co_return write(request);
  }
  asio::awaitable<void> activate_application(std::int32_t pid) override {
    calls.push_back("activate");
    activated.push_back(pid);
    if (on_activate) on_activate(pid);
    co_return;
  }
};

// Runs one command body to its answer on a small pool.
template <class T>
T run_command(asio::awaitable<T> body) {
  asio::thread_pool pool(2);
  auto future = asio::co_spawn(pool, std::move(body), asio::use_future);
  T result = future.get();
  pool.join();
  return result;
}

}  // namespace velmora::capture::testing
