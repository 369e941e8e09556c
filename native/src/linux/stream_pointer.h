#pragma once
// The pointer of a Wayland recording. A Wayland client is told nothing of the
// pointer, of clicks or of keys outside its own windows, so the only pointer a
// recording gets is the one the ScreenCast stream describes in the portal's
// metadata cursor mode: the portal stream (linux/portal_screen_stream) leaves
// each position here, and the interaction recorder reads it through an input
// that has no press monitor and never sees a button down.

#include <memory>
#include <mutex>
#include <optional>

#include "image/painter.h"
#include "linux/pipewire_cursor.h"
#include "recording/interaction_input.h"
#include "screenshot/screen.h"

namespace velmora::native::linux_platform {

// Where `cursor` lies in points from the top-left of the recorded area, the
// stream's pixels of that area being `area` at `scale` pixels a point.
// Nothing when the pointer is not on the stream.
std::optional<recording::GlobalPoint> cursor_in_area(const StreamCursor& cursor, const screenshot::PixelRect& area,
                                                     double scale);

class StreamPointer {
 public:
  // The latest position in points from the recorded area's top-left; none
  // while the pointer is off the stream or no stream runs.
  void set(std::optional<recording::GlobalPoint> in_area);
  std::optional<recording::GlobalPoint> get() const;

 private:
  mutable std::mutex mutex_;
  std::optional<recording::GlobalPoint> in_area_;
};

// The interaction recorder's input in a Wayland session: the pointer of
// `pointer` placed at the top-left of `capture_rect` (the recorder's global
// space), no buttons, no press or key monitor.
std::unique_ptr<recording::InteractionInput> make_stream_pointer_input(std::shared_ptr<const StreamPointer> pointer,
                                                                      image::RectF capture_rect);

}  // namespace velmora::native::linux_platform
