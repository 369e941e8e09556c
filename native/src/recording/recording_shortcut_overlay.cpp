/*
 * Shows a shortcut as a picture in a small window over the captured area and takes it away when
 * its time is up. An update enters through receive(), which wipes the old badge, has the new one
 * drawn, fits the window to the picture and starts a timer. The timer runs refresh(), which calls
 * clear() once the expiry time is reached. clear() only puts the window back to its idle size;
 * close() is what destroys it.
 */
#include "recording/recording_shortcut_overlay.h"

#include <time.h>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace velmora::native::recording {
namespace {

// The expiry is polled, so a badge can outlast its time by about one interval of 50 ms.
constexpr std::chrono::nanoseconds kExpiryInterval{50'000'000};

// Rounds to whole pixels and keeps both sides at least 1, since X11 refuses a window with a zero
// side: a width of 0.4 becomes 1.
image::PixelRect pixel_rect(const models::Rect& r) {
  const auto x = static_cast<std::int32_t>(std::lround(r.x));
  const auto y = static_cast<std::int32_t>(std::lround(r.y));
  return {x, y, std::max(1, static_cast<std::int32_t>(std::lround(r.width))),
          std::max(1, static_cast<std::int32_t>(std::lround(r.height)))};
}

}  // namespace

RecordingShortcutOverlay::Clock RecordingShortcutOverlay::default_clock() {
  return [] {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  };
}

RecordingShortcutOverlay::SecureInput RecordingShortcutOverlay::default_secure_input() {
  return [] { return false; };
}

// Must run on the loop thread. The object has to be held by a shared_ptr, because receive() calls
// weak_from_this(); make_shared cannot reach the private constructor.
std::shared_ptr<RecordingShortcutOverlay> RecordingShortcutOverlay::create(OverlayServices services,
                                                                           models::Rect capture_rect, Clock now,
                                                                           SecureInput secure_input_enabled,
                                                                           BadgeDrawing badge) {
  assert(services.loop->on_loop_thread());
  std::shared_ptr<RecordingShortcutOverlay> overlay(new RecordingShortcutOverlay(
      std::move(services), capture_rect, std::move(now), std::move(secure_input_enabled), std::move(badge)));
  // Made after construction, because the window is given a pointer to the overlay as its event
  // receiver.
  overlay->window_ = overlay->services_.loop->create_window({.click_through = true}, overlay.get());
  overlay->window_number_ = overlay->window_->window_number();
  overlay->services_.registry->add(overlay->window_number_);
  overlay->window_->set_frame(pixel_rect(overlay->empty_frame()));
  overlay->window_->show(nullptr);
  overlay->window_->raise();
  return overlay;
}

RecordingShortcutOverlay::RecordingShortcutOverlay(OverlayServices services, models::Rect capture_rect, Clock now,
                                                   SecureInput secure_input_enabled, BadgeDrawing badge)
    : services_(std::move(services)),
      capture_rect_(capture_rect),
      now_(std::move(now)),
      secure_input_enabled_(std::move(secure_input_enabled)),
      badge_(std::move(badge)) {}

// The session may drop the last reference on its own thread; the window is
// still closed on the loop, which owns it.
RecordingShortcutOverlay::~RecordingShortcutOverlay() { run_on_loop(*services_.loop, [this] { close(); }); }

protocol::NativeResult<RecordingOverlayApplication> RecordingShortcutOverlay::capture_exclusion_application() {
  run_on_loop(*services_.loop, [this] {
    if (window_) window_->sync();
  });
  return services_.registration->application(window_number_);
}

void RecordingShortcutOverlay::receive(const RecordingShortcutUpdate& update) {
  // revision_ starts at 0, so a first update needs at least 1. A repeated revision is dropped like
  // an older one.
  if (closed_ || update.revision <= revision_) return;
  revision_ = update.revision;
  // Clearing before the tests means that every early return below leaves no badge and no timer
  // behind.
  clear();
  if (!update.keys || !update.expires_at) return;
  // Written as a negation so that a NaN expiry is turned away too.
  if (!(*update.expires_at > now_())) return;
  if (secure_input_enabled_()) return;
  // X11 draws in root pixels: one pixel per point.
  const auto first = badge_(*update.keys, capture_rect_.width, capture_rect_.height, 1);
  if (!first) return;
  const models::Rect frame = screen_rect(first->rect, capture_rect_);
  const image::PixelRect pixels = pixel_rect(frame);
  std::optional<ShortcutBadgeBitmap> shrunk;
  const ShortcutBadgeBitmap* shown = &*first;
  // A 400 wide badge in a 200 wide capture gets a 200 wide frame and is drawn again at scale 0.5.
  if (pixels.width != first->picture.width() || pixels.height != first->picture.height()) {
    // Shrunk to fit the capture area: drawn again at that scale rather than
    // scaled as a bitmap.
    shrunk = badge_(*update.keys, capture_rect_.width, capture_rect_.height, frame.width / first->rect.width);
    if (!shrunk) return;
    shown = &*shrunk;
  }
  // The size comes from the picture itself, so window and bitmap agree even if the second drawing
  // rounds differently from the frame.
  window_->set_frame({pixels.x, pixels.y, shown->picture.width(), shown->picture.height()});
  window_->show(&shown->picture);
  window_->raise();
  expires_at_ = update.expires_at;
  // A weak pointer, so the running timer does not keep the overlay alive.
  std::weak_ptr<RecordingShortcutOverlay> weak = weak_from_this();
  timer_ = services_.loop->start_timer(kExpiryInterval, [weak] {
    if (auto self = weak.lock()) self->refresh();
  });
}

void RecordingShortcutOverlay::close() {
  if (closed_) return;
  closed_ = true;
  if (window_) clear();
  if (window_) {
    window_.reset();
    services_.registry->remove(window_number_);
  }
}

models::Rect RecordingShortcutOverlay::screen_rect(const image::RectF& badge, const models::Rect& capture) {
  // The smallest ratio wins and 1.0 caps it; the inner max keeps an empty badge from dividing by
  // zero.
  const double s =
      std::min({1.0, capture.width / std::max(badge.width, 1.0), capture.height / std::max(badge.height, 1.0)});
  const double w = badge.width * s;
  const double h = badge.height * s;
  // The offset counts up from the bottom edge while root y counts down. In a 1920 x 1080 capture
  // at the origin, a 300 x 60 badge at height 40 lands at x 810, y 980.
  double offset = std::max(0.0, badge.y);
  offset = capture.height - h >= 0 ? std::min(capture.height - h, offset) : 0;
  return {capture.x + capture.width / 2 - w * 0.5, capture.y + capture.height - offset - h, w, h};
}

void RecordingShortcutOverlay::refresh() {
  if (secure_input_enabled_() || !expires_at_ || now_() >= *expires_at_) clear();
}

void RecordingShortcutOverlay::clear() {
  if (timer_) services_.loop->stop_timer(*timer_);
  timer_.reset();
  expires_at_.reset();
  if (!window_) return;
  window_->show(nullptr);
  window_->set_frame(pixel_rect(empty_frame()));
}

// screen_rect() ignores the x given here and centres the rectangle itself.
models::Rect RecordingShortcutOverlay::empty_frame() const {
  return screen_rect({capture_rect_.width * 0.5, 0, 2, 2}, capture_rect_);
}

}  // namespace velmora::native::recording
