/*
 * Turns a cursor position in stream pixels into points relative to the recorded area, keeps the
 * latest one under a mutex, and offers it as an InteractionInput. The input adds the capture
 * rectangle's origin on each read; it reports no presses.
 */
#include "linux/stream_pointer.h"

namespace velmora::native::linux_platform {

// An x of 500 in an area starting at 100, at scale 2, gives (500 - 100) / 2 = 200. Positions are
// not clamped: left of or above the area they come out negative.
std::optional<recording::GlobalPoint> cursor_in_area(const StreamCursor& cursor, const screenshot::PixelRect& area,
                                                     double scale) {
  if (!cursor.on_stream) return std::nullopt;
  // A scale of zero or less counts as 1, which also avoids dividing by zero.
  const double per_point = scale > 0 ? scale : 1;
  return recording::GlobalPoint{static_cast<double>(cursor.x - area.x) / per_point,
                                static_cast<double>(cursor.y - area.y) / per_point};
}

void StreamPointer::set(std::optional<recording::GlobalPoint> in_area) {
  std::lock_guard lock(mutex_);
  in_area_ = in_area;
}

std::optional<recording::GlobalPoint> StreamPointer::get() const {
  std::lock_guard lock(mutex_);
  return in_area_;
}

namespace {

class StreamPointerInput final : public recording::InteractionInput {
 public:
  StreamPointerInput(std::shared_ptr<const StreamPointer> pointer, image::RectF capture_rect)
      : pointer_(std::move(pointer)), capture_rect_(capture_rect) {}

  std::optional<recording::PointerReading> pointer() override {
    const auto in_area = pointer_->get();
    // No reading while the cursor is off the stream or before the first set().
    if (!in_area) return std::nullopt;
    return recording::PointerReading{{capture_rect_.x + in_area->x, capture_rect_.y + in_area->y}, {}};
  }
  std::array<std::uint32_t, 3> press_counters() override { return {}; }
  // Wayland hands no client the presses meant for other clients.
  bool start_monitor(bool, bool, recording::InteractionInputHandlers) override { return false; }
  void stop_monitor() override {}
  bool secure_input() override { return false; }

 private:
  // Shared ownership keeps the pointer alive for as long as this input reads it.
  const std::shared_ptr<const StreamPointer> pointer_;
  const image::RectF capture_rect_;
};

}  // namespace

std::unique_ptr<recording::InteractionInput> make_stream_pointer_input(std::shared_ptr<const StreamPointer> pointer,
                                                                      image::RectF capture_rect) {
  return std::make_unique<StreamPointerInput>(std::move(pointer), capture_rect);
}

}  // namespace velmora::native::linux_platform
