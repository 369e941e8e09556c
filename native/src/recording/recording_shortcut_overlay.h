#pragma once
// The shortcut badge over a recording: a click-through window that shows each
// shortcut the interaction recorder reports until its expiry, centred near
// the bottom of the capture area. Idle, it is an empty 2 x 2 window at the
// bottom centre; it stays mapped for the whole recording.
//
// Thread: everything but capture_exclusion_application() and the destructor
// runs on the overlay loop's thread; the recorder's updates are posted there,
// so they may arrive late or out of order and the revision test drops the
// older ones.

#include <functional>
#include <memory>
#include <optional>

#include "protocol/native_failure.h"
#include "recording/overlay_window.h"
#include "recording/recording_camera_overlay.h"
#include "recording/recording_shortcut_update.h"
#include "recording/shortcut_badge_bitmap.h"

namespace velmora::native::recording {

using BadgeDrawing = std::function<std::optional<ShortcutBadgeBitmap>(
    const std::vector<std::string>& keys, double render_width, double render_height, double scale)>;

class RecordingShortcutOverlay final : public OverlayWindowEvents,
                                       public std::enable_shared_from_this<RecordingShortcutOverlay> {
 public:
  using Clock = std::function<double()>;  // CLOCK_MONOTONIC seconds
  using SecureInput = std::function<bool()>;

  // The clock of the recorder's expiry times and "secure input is never on":
  // X11 has no such state.
  static Clock default_clock();
  static SecureInput default_secure_input();

  static std::shared_ptr<RecordingShortcutOverlay> create(OverlayServices services, models::Rect capture_rect,
                                                          Clock now, SecureInput secure_input_enabled,
                                                          BadgeDrawing badge = shortcut_badge_bitmap);
  ~RecordingShortcutOverlay() override;

  // As the camera bubble's, best called from the session's thread.
  protocol::NativeResult<RecordingOverlayApplication> capture_exclusion_application();

  void receive(const RecordingShortcutUpdate& update);
  // Once only: clears the badge and closes the window; later updates do nothing.
  void close();
  bool closed() const { return closed_; }
  std::uint32_t window_number() const { return window_number_; }

  // The window frame (root pixels) for a plate rectangle in render space
  // (origin bottom-left of the capture area): shrunk to fit, never enlarged,
  // centred horizontally, the plate's height above the bottom kept.
  static models::Rect screen_rect(const image::RectF& badge, const models::Rect& capture);

  void pointer_pressed(OverlayPoint) override {}
  void pointer_dragged(OverlayPoint) override {}
  void pointer_released(OverlayPoint) override {}
  void key_pressed(OverlayKey) override {}

 private:
  RecordingShortcutOverlay(OverlayServices services, models::Rect capture_rect, Clock now,
                           SecureInput secure_input_enabled, BadgeDrawing badge);
  void refresh();
  void clear();
  models::Rect empty_frame() const;

  const OverlayServices services_;
  const models::Rect capture_rect_;
  const Clock now_;
  const SecureInput secure_input_enabled_;
  const BadgeDrawing badge_;

  // Loop thread only, from here on.
  std::unique_ptr<OverlayWindow> window_;
  std::uint32_t window_number_ = 0;  // fixed once created; read by any thread
  std::uint64_t revision_ = 0;
  std::optional<double> expires_at_;
  std::optional<OverlayLoop::TimerId> timer_;
  bool closed_ = false;
};

}  // namespace velmora::native::recording
