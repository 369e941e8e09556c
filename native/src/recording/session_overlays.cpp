/*
 * Puts the camera bubble and the shortcut badge behind the session's interfaces while their
 * overlays are created, driven and released on the overlay loop's thread. The make functions build
 * an overlay there and wrap it together with its loop. Later calls go through run_on_loop, which
 * waits, so their lambdas may refer to the caller's locals; shortcut updates are posted instead
 * and carry their own copies. The capture exclusion queries are the exception and run on the
 * calling thread.
 */
#include "recording/session_overlays.h"

#include "recording/recording_shortcut_overlay.h"

namespace velmora::native::recording {

namespace {

class LoopCameraBubble final : public SessionCameraBubble {
 public:
  LoopCameraBubble(std::shared_ptr<OverlayLoop> loop, std::shared_ptr<RecordingCameraOverlay> overlay)
      : loop_(std::move(loop)), overlay_(std::move(overlay)) {}
  // Members are destroyed after this body, so loop_ is still held while the reset runs.
  ~LoopCameraBubble() override {
    // The overlay's last reference goes on its own thread.
    run_on_loop(*loop_, [this] { overlay_.reset(); });
  }

  protocol::NativeResult<RecordingOverlayApplication> capture_exclusion_application() override {
    // Called directly, so that its blocking looks hold up the session's thread and not the overlay
    // loop.
    return overlay_->capture_exclusion_application();
  }
  void start_segment(std::int64_t active_duration_ms, std::uint64_t epoch_host_time_ns) override {
    run_on_loop(*loop_, [&] { overlay_->start_segment(active_duration_ms, epoch_host_time_ns); });
  }
  void pause_segment() override {
    run_on_loop(*loop_, [&] { overlay_->pause_segment(); });
  }
  protocol::NativeResult<void> finish(std::int64_t duration_ms) override {
    // Filled in on the loop's thread; reading it afterwards is sound because run_on_loop returns
    // after the lambda has run.
    protocol::NativeResult<void> result;
    run_on_loop(*loop_, [&] { result = overlay_->finish(duration_ms); });
    return result;
  }
  void close() override {
    run_on_loop(*loop_, [&] { overlay_->close(); });
  }

 private:
  const std::shared_ptr<OverlayLoop> loop_;
  std::shared_ptr<RecordingCameraOverlay> overlay_;
};

class LoopShortcutBadge final : public SessionShortcutBadge {
 public:
  LoopShortcutBadge(std::shared_ptr<OverlayLoop> loop, std::shared_ptr<RecordingShortcutOverlay> overlay)
      : loop_(std::move(loop)), overlay_(std::move(overlay)) {}
  ~LoopShortcutBadge() override {
    run_on_loop(*loop_, [this] { overlay_.reset(); });
  }

  protocol::NativeResult<RecordingOverlayApplication> capture_exclusion_application() override {
    return overlay_->capture_exclusion_application();
  }
  void receive(const RecordingShortcutUpdate& update) override {
    // A queued update must not keep the overlay alive after the badge is gone. If the overlay has
    // been released by the time the task runs, lock() gives null and the update is dropped.
    std::weak_ptr<RecordingShortcutOverlay> overlay = overlay_;
    loop_->post([overlay, update] {
      if (auto shown = overlay.lock()) shown->receive(update);
    });
  }
  void close() override {
    run_on_loop(*loop_, [&] { overlay_->close(); });
  }

 private:
  const std::shared_ptr<OverlayLoop> loop_;
  std::shared_ptr<RecordingShortcutOverlay> overlay_;
};

}  // namespace

protocol::NativeResult<std::shared_ptr<SessionCameraBubble>> make_session_camera_bubble(
    OverlayServices services, std::shared_ptr<CameraOverlaySource> camera, const RecordingRequestDTO& request,
    const RecordingConfigurationPlan& plan, std::function<void()> failure_handler) {
  // Copied first, because services is moved away inside the lambda and the wrapper still needs the
  // loop.
  auto loop = services.loop;
  protocol::NativeResult<std::shared_ptr<RecordingCameraOverlay>> made;
  run_on_loop(*loop, [&] {
    made = RecordingCameraOverlay::create(
        std::move(services), std::make_shared<MonotonicHostClock>(),
        [camera] { return camera->latest_frame().frame; }, request, plan, std::move(failure_handler));
  });
  if (!made) return std::unexpected(made.error());
  return std::make_shared<LoopCameraBubble>(std::move(loop), std::move(*made));
}

protocol::NativeResult<std::shared_ptr<SessionShortcutBadge>> make_session_shortcut_badge(OverlayServices services,
                                                                                    const models::Rect& capture_rect) {
  // Kept for the same reason as in the bubble's maker: the lambda below empties services.
  auto loop = services.loop;
  std::shared_ptr<RecordingShortcutOverlay> made;
  run_on_loop(*loop, [&] {
    made = RecordingShortcutOverlay::create(std::move(services), capture_rect, RecordingShortcutOverlay::default_clock(),
                                            RecordingShortcutOverlay::default_secure_input());
  });
  return std::make_shared<LoopShortcutBadge>(std::move(loop), std::move(made));
}

}  // namespace velmora::native::recording
