#pragma once
// The pointer as a ScreenCast stream in the portal's metadata cursor mode
// describes it: SPA_META_Cursor on each buffer, in the stream's pixels. The
// position is the pointer's hot spot; the picture, when the compositor sends
// one (only when it changes), is drawn with its top-left at position minus
// hotspot. Compositors send premultiplied RGBA or BGRA pictures.

#include <cstdint>
#include <optional>
#include <vector>

#include "recording/screen_capture_stream.h"
#include "screenshot/screen.h"

struct spa_buffer;
struct spa_pod;
struct spa_pod_builder;

namespace velmora::native::linux_platform {

struct StreamCursorPicture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t hotspot_x = 0;
  std::int32_t hotspot_y = 0;
  std::vector<std::uint8_t> bgra;  // premultiplied, width * 4 bytes a row
};

struct StreamCursor {
  // False when the pointer is not over the streamed monitor (or hidden).
  bool on_stream = false;
  std::int32_t x = 0;
  std::int32_t y = 0;
  // Present when this buffer brought a new picture.
  std::optional<StreamCursorPicture> picture;
};

// The buffer's cursor, or nothing when it carries no cursor metadata at all
// (the stream is not in metadata mode, or this buffer said nothing of it).
std::optional<StreamCursor> read_stream_cursor(const spa_buffer& buffer);

// The room a buffer's cursor metadata needs for a picture of up to
// `side` x `side` pixels.
std::int32_t stream_cursor_meta_size(std::int32_t side);

// The stream's Meta parameter that asks for cursor metadata, built in
// `builder`. The producer fixes the size (GNOME 384 pixels a side, KDE 256);
// one outside the range asked gets no metadata at all.
const spa_pod* stream_cursor_meta_param(spa_pod_builder& builder);

// Draws `picture` with its hot spot at (x, y) of the stream into `frame`,
// which holds the stream's pixels of `area`.
void draw_stream_cursor(const StreamCursorPicture& picture, std::int32_t x, std::int32_t y,
                        const screenshot::PixelRect& area, recording::ScreenFrame& frame);

}  // namespace velmora::native::linux_platform
