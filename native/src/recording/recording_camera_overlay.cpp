/*
 * Shows the camera in a floating window and records where it stood during the recording. Pointer
 * and key events become pixel offsets that change one normalized rectangle in the layout; the
 * window's frame, the position log and the saved file all follow from that rectangle. A timer
 * redraws the picture independently of moves. Finished gestures hand the layout to a background
 * writer, whose failure is posted back to the loop and blocks further moves. Finishing drains that
 * writer before it writes the final file itself.
 */
#include "recording/recording_camera_overlay.h"

#include <cassert>
#include <cmath>

#include "core/try.h"
#include "recording/camera_overlay_layout.h"
#include "recording/camera_position_log.h"
#include "recording/camera_presentation_renderer.h"

namespace velmora::native::recording {
namespace {

using video_edit_models::VideoCameraLayerDTO;
using video_edit_models::VideoCameraShapeDTO;

// Integer division gives 33,333,333 ns, about 30 ticks a second.
constexpr std::chrono::nanoseconds kRefreshInterval{1'000'000'000 / 30};

// Rounds both edges and subtracts, so the right and bottom edges land on the nearest pixel. With x
// = 10.4 and width = 5.2 the edges are 10 and 16, so the width is 6; rounding the width alone
// would give 5 and end at 15. A side never falls below 1.
image::PixelRect pixel_rect(const models::Rect& r) {
  const auto x = static_cast<std::int32_t>(std::lround(r.x));
  const auto y = static_cast<std::int32_t>(std::lround(r.y));
  return {x, y, std::max(1, static_cast<std::int32_t>(std::lround(r.x + r.width)) - x),
          std::max(1, static_cast<std::int32_t>(std::lround(r.y + r.height)) - y)};
}

}  // namespace

protocol::NativeResult<std::shared_ptr<RecordingCameraOverlay>> RecordingCameraOverlay::create(
    OverlayServices services, std::shared_ptr<const HostClock> clock, LatestCameraFrame latest_frame,
    const RecordingRequestDTO& request, const RecordingConfigurationPlan& plan,
    std::function<void()> failure_handler) {
  assert(services.loop->on_loop_thread());
  const RecordingSettingsDTO& settings = request.settings;
  const models::Size output{plan.output_width, plan.output_height};
  const std::optional<RecordingCameraPlacementDTO> placement =
      settings.presentation ? settings.presentation->camera_placement : std::nullopt;
  // Stored as a share of the output size, so the same rectangle can later be applied to the
  // capture area, whose pixel size may differ.
  const auto normalized = CameraOverlayLayout::normalized(
      CameraOverlayLayout::rect(output, settings.camera_position, placement), output);

  RecordedCameraLayout layout;
  layout.session_id = request.session_id;
  layout.camera.visible = true;
  layout.camera.rect = normalized;
  layout.camera.shape = VideoCameraShapeDTO::rounded;
  layout.camera.mirrored = settings.camera_preview_mirrored.value_or(true);
  layout.camera.border_visible = settings.presentation ? settings.presentation->camera_border : true;
  layout.camera.recorded_positions = std::vector<video_edit_models::VideoCameraPositionDTO>{{0, normalized}};

  std::string path = request.output_directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path += kCameraLayoutFileName;
  // Before any window exists: a refused start shows nothing.
  VELMORA_TRY_VOID(blocking::create_camera_layout(path, layout));

  std::shared_ptr<RecordingCameraOverlay> overlay(
      new RecordingCameraOverlay(std::move(services), std::move(clock), std::move(latest_frame), plan.capture_rect,
                                 std::move(path), std::move(layout), std::move(failure_handler)));
  // The writer's and the timer's callbacks hold weak references: a strong one in the timer would
  // keep the overlay alive, and its destructor, which stops the timer, would never run.
  std::weak_ptr<RecordingCameraOverlay> weak = overlay;
  overlay->writer_ = std::make_unique<CameraLayoutWriter>(overlay->file_path_, [loop = overlay->services_.loop, weak] {
    loop->post([weak] {
      if (auto self = weak.lock()) self->fail();
    });
  });
  // The window gets a plain pointer to the overlay for its events, which holds because close()
  // destroys the window before the overlay's members go.
  overlay->window_ = overlay->services_.loop->create_window({.click_through = false}, overlay.get());
  overlay->window_number_ = overlay->window_->window_number();
  // Registered at once: a stream that is already running repairs the bubble's
  // area from its first frame on.
  overlay->services_.registry->add(overlay->window_number_);
  overlay->place_panel();
  overlay->refresh();
  overlay->window_->raise();
  overlay->timer_ = overlay->services_.loop->start_timer(kRefreshInterval, [weak] {
    if (auto self = weak.lock()) self->refresh();
  });
  return overlay;
}

RecordingCameraOverlay::RecordingCameraOverlay(OverlayServices services, std::shared_ptr<const HostClock> clock,
                                               LatestCameraFrame latest_frame, models::Rect capture_rect,
                                               std::string file_path, RecordedCameraLayout layout,
                                               std::function<void()> failure_handler)
    : services_(std::move(services)),
      clock_(std::move(clock)),
      latest_frame_(std::move(latest_frame)),
      capture_rect_(capture_rect),
      file_path_(std::move(file_path)),
      failure_handler_(std::move(failure_handler)),
      layout_(std::move(layout)) {}

// The session may drop the last reference on its own thread; the window is
// still closed on the loop, which owns it.
RecordingCameraOverlay::~RecordingCameraOverlay() { run_on_loop(*services_.loop, [this] { close(); }); }

protocol::NativeResult<RecordingOverlayApplication> RecordingCameraOverlay::capture_exclusion_application() {
  // The window must have reached the server before anyone looks for it; the
  // look-ups sleep, so they run here and never on the loop.
  run_on_loop(*services_.loop, [this] {
    if (window_) window_->sync();
  });
  return services_.registration->application(window_number_);
}

// Logging the position here lets a move made during a pause take effect where the new segment
// begins on the active timeline.
void RecordingCameraOverlay::start_segment(std::int64_t active_duration_ms, std::uint64_t epoch_host_time_ns) {
  base_ms_ = active_duration_ms;
  segment_epoch_ns_ = epoch_host_time_ns;
  append_position(active_duration_ms);
}

void RecordingCameraOverlay::pause_segment() {
  segment_epoch_ns_.reset();
  persist_or_fail();
}

protocol::NativeResult<void> RecordingCameraOverlay::finish(std::int64_t duration_ms) {
  segment_epoch_ns_.reset();
  if (layout_.camera.recorded_positions) CameraPositionLog::trim(*layout_.camera.recorded_positions, duration_ms);
  // The recording ends here, so the last write is waited for, after the
  // rewrites still on their way.
  const bool rewritten = settle_layout_writes();
  VELMORA_TRY_VOID(blocking::write_camera_layout(file_path_, layout_));
  // Both checks are needed: the writer reports a failure by posting to the loop, and that task
  // cannot run while this call occupies the loop, so failed_ may still be false.
  if (failed_ || !rewritten) return std::unexpected(camera_layout_write_failure());
  return {};
}

bool RecordingCameraOverlay::settle_layout_writes() { return !writer_ || writer_->settle(); }

void RecordingCameraOverlay::close() {
  if (timer_) services_.loop->stop_timer(*timer_);
  timer_.reset();
  // The id leaves the registry only after the window is gone, so a stream never finds the bubble
  // on screen but unregistered.
  if (window_) {
    window_.reset();
    services_.registry->remove(window_number_);
  }
}

void RecordingCameraOverlay::pointer_pressed(OverlayPoint root) {
  if (!window_) return;
  window_->take_keyboard_focus();
  // previous_ also marks a drag in progress: Escape does nothing while it is empty.
  previous_ = root;
  const image::PixelRect frame = window_->frame();
  drag_start_origin_ = {static_cast<double>(frame.x), static_cast<double>(frame.y)};
}

void RecordingCameraOverlay::pointer_dragged(OverlayPoint root) {
  // Each motion is applied as the step from the last one: from root x 100 to 103 the bubble moves
  // by 3.
  if (previous_) move(root.x - previous_->x, root.y - previous_->y);
  previous_ = root;
}

void RecordingCameraOverlay::pointer_released(OverlayPoint) {
  previous_.reset();
  persist_or_fail();
}

void RecordingCameraOverlay::key_pressed(OverlayKey key) {
  switch (key) {
    case OverlayKey::escape: {
      if (!previous_ || !window_) return;
      const image::PixelRect frame = window_->frame();
      // The way back is an ordinary move, so it is logged too: started at x 300 and now at 340,
      // the offset is -40.
      move(drag_start_origin_.x - frame.x, drag_start_origin_.y - frame.y);
      previous_.reset();
      persist_or_fail();
      return;
    }
    case OverlayKey::left:
      move(-1, 0);
      break;
    case OverlayKey::right:
      move(1, 0);
      break;
    case OverlayKey::up:
      move(0, -1);
      break;
    case OverlayKey::down:
      move(0, 1);
      break;
    case OverlayKey::other:
      return;
  }
  persist_or_fail();
}

void RecordingCameraOverlay::move(double dx, double dy) {
  if (failed_) return;
  const auto moved = CameraOverlayLayout::moved(layout_.camera.rect, dx, dy, capture_rect_);
  if (!moved) return;
  layout_.camera.visible = true;
  // The rectangle must change before append_position() and place_panel(), which both read it from
  // the layout.
  layout_.camera.rect = *moved;
  if (segment_epoch_ns_) {
    const std::optional<std::uint64_t> now = clock_->now_nanoseconds();
    // Without a clock reading, or with one before the segment's epoch, the move is shown but not
    // logged; the unsigned subtraction would otherwise wrap. With a base of 5,000 ms and
    // 250,000,000 ns since the epoch, the position is logged at 5,250 ms.
    if (now && *now >= *segment_epoch_ns_)
      append_position(base_ms_ + static_cast<std::int64_t>((*now - *segment_epoch_ns_) / 1'000'000));
  }
  place_panel();
}

void RecordingCameraOverlay::place_panel() {
  if (!window_) return;
  window_->set_frame(pixel_rect(CameraOverlayLayout::panel_frame(layout_.camera.rect, capture_rect_)));
  refresh();
}

void RecordingCameraOverlay::refresh() {
  if (!window_) return;
  CameraFramePtr frame = latest_frame_();
  if (!frame) return;
  const image::PixelRect bounds = window_->frame();
  if (bounds.empty()) return;
  // Only the size is compared, not the place: a window that merely moved keeps its picture.
  if (frame == shown_frame_ && bounds.width == shown_frame_rect_.width && bounds.height == shown_frame_rect_.height)
    return;
  VideoCameraLayerDTO layer;
  layer.visible = true;
  // The window is exactly as large as the bubble, so the camera fills the whole picture here; its
  // place in the capture area is already in the window's frame.
  layer.rect = {0, 0, 1, 1};
  layer.shape = layout_.camera.shape;
  layer.mirrored = layout_.camera.mirrored;
  layer.border_visible = layout_.camera.border_visible;
  auto picture = CameraPresentationRenderer::image(*frame, layer, bounds.width, bounds.height);
  // A frame that cannot be drawn keeps the previous picture.
  if (!picture) return;
  window_->show(&*picture);
  // Remembered only after drawing succeeded, so a frame that failed is tried again on the next
  // tick.
  shown_frame_ = std::move(frame);
  shown_frame_rect_ = bounds;
}

void RecordingCameraOverlay::append_position(std::int64_t time_ms) {
  if (!layout_.camera.recorded_positions) layout_.camera.recorded_positions.emplace();
  CameraPositionLog::append(*layout_.camera.recorded_positions, time_ms, layout_.camera.rect);
}

void RecordingCameraOverlay::persist_or_fail() {
  // Returns without a result; a failed write comes back later through the writer's callback, which
  // runs fail() on the loop.
  if (writer_) writer_->submit(layout_);
}

void RecordingCameraOverlay::fail() {
  // From here on move() ignores every gesture, so the bubble stays where it is.
  failed_ = true;
  if (failure_handler_) failure_handler_();
}

}  // namespace velmora::native::recording
