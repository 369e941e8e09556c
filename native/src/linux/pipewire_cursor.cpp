/*
 * Reads the pointer's position and picture from a PipeWire buffer's cursor metadata, asks for that
 * metadata when a stream is set up, and blends a picture into a captured frame. Pictures are
 * checked against the metadata's size and converted to BGRA on reading, so drawing handles a
 * single layout. Reading and drawing share no state: a buffer may bring a position without a
 * picture, so the caller has to keep the last one.
 */
#include "linux/pipewire_cursor.h"

#include <algorithm>
#include <cstring>

#include "linux/pipewire_headers.h"

namespace velmora::native::linux_platform {
namespace {

// A cursor picture larger than this is a broken buffer, not a pointer.
constexpr std::int32_t kLargestPicture = 1024;

std::optional<StreamCursorPicture> read_picture(const spa_meta& meta, const spa_meta_cursor& cursor) {
  const std::uint64_t room = meta.size;
  // Offsets count from the start of the metadata, and an offset of 0 means no picture came. The
  // header must fit before it is copied out.
  if (cursor.bitmap_offset == 0 || cursor.bitmap_offset + sizeof(spa_meta_bitmap) > room) return std::nullopt;
  spa_meta_bitmap bitmap;
  std::memcpy(&bitmap, static_cast<const std::uint8_t*>(meta.data) + cursor.bitmap_offset, sizeof bitmap);
  const bool rgb = bitmap.format == SPA_VIDEO_FORMAT_RGBA || bitmap.format == SPA_VIDEO_FORMAT_RGBx;
  const bool bgr = bitmap.format == SPA_VIDEO_FORMAT_BGRA || bitmap.format == SPA_VIDEO_FORMAT_BGRx;
  const auto width = static_cast<std::int32_t>(bitmap.size.width);
  const auto height = static_cast<std::int32_t>(bitmap.size.height);
  // An empty picture hides the pointer (the compositor's hidden or blank cursor).
  if ((rgb || bgr) && (width == 0 || height == 0)) return StreamCursorPicture{};
  // Sizes too large for a signed integer turn negative in the casts and fail here. The width limit
  // is tested before width * 4 is computed, and a negative stride fails the last test.
  if ((!rgb && !bgr) || width <= 0 || height <= 0 || width > kLargestPicture || height > kLargestPicture ||
      bitmap.stride < width * 4)
    return std::nullopt;
  const std::uint64_t start = cursor.bitmap_offset + std::uint64_t{bitmap.offset};
  // The last row needs only its pixels, not a full stride: 24 x 24 with a stride of 128 takes 128
  // * 23 + 96 = 3040 bytes from start.
  if (start + std::uint64_t(bitmap.stride) * std::uint64_t(height - 1) + std::uint64_t(width) * 4 > room)
    return std::nullopt;
  const bool opaque = bitmap.format == SPA_VIDEO_FORMAT_RGBx || bitmap.format == SPA_VIDEO_FORMAT_BGRx;
  StreamCursorPicture picture{width, height, static_cast<std::int32_t>(cursor.hotspot.x),
                              static_cast<std::int32_t>(cursor.hotspot.y), {}};
  picture.bgra.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  const auto* pixels = static_cast<const std::uint8_t*>(meta.data) + start;
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* in = pixels + static_cast<std::ptrdiff_t>(y) * bitmap.stride;
    std::uint8_t* out = picture.bgra.data() + static_cast<std::ptrdiff_t>(y) * width * 4;
    for (std::int32_t x = 0; x < width; ++x, in += 4, out += 4) {
      // RGB orders swap red and blue; the formats without alpha have an undefined fourth byte, so
      // it is set to opaque.
      out[0] = rgb ? in[2] : in[0];
      out[1] = in[1];
      out[2] = rgb ? in[0] : in[2];
      out[3] = opaque ? 0xff : in[3];
    }
  }
  return picture;
}

}  // namespace

std::optional<StreamCursor> read_stream_cursor(const spa_buffer& buffer) {
  const spa_meta* meta = spa_buffer_find_meta(&buffer, SPA_META_Cursor);
  if (meta == nullptr || meta->data == nullptr || meta->size < sizeof(spa_meta_cursor)) return std::nullopt;
  spa_meta_cursor cursor;
  std::memcpy(&cursor, meta->data, sizeof cursor);
  // An id of 0 carries no valid cursor: readers of these streams show none then.
  if (cursor.id == 0) return StreamCursor{};
  // A picture that is absent or fails its checks leaves the field empty, while the position still
  // counts.
  return StreamCursor{true, cursor.position.x, cursor.position.y, read_picture(*meta, cursor)};
}

// For a side of 64 this is the two headers plus 64 * 64 * 4 = 16384 bytes of pixels.
std::int32_t stream_cursor_meta_size(std::int32_t side) {
  return static_cast<std::int32_t>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + side * side * 4;
}

// The range lists the preferred size first, then the least and the greatest: sides of 64, 1 and
// 1024. The result lies in the builder's storage and is valid only as long as that is.
const spa_pod* stream_cursor_meta_param(spa_pod_builder& builder) {
  // Any picture up to the largest this reader takes.
  return static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
      SPA_PARAM_META_size,
      SPA_POD_CHOICE_RANGE_Int(stream_cursor_meta_size(64), stream_cursor_meta_size(1),
                               stream_cursor_meta_size(kLargestPicture))));
}

void draw_stream_cursor(const StreamCursorPicture& picture, std::int32_t x, std::int32_t y,
                        const screenshot::PixelRect& area, recording::ScreenFrame& frame) {
  // The picture's top-left in the frame.
  const std::int64_t left = x - picture.hotspot_x - area.x;
  const std::int64_t top = y - picture.hotspot_y - area.y;
  // The loops are clipped to the frame. With left = -5 drawing starts at picture column 5, frame
  // column 0. A picture that is empty or wholly outside gives an end not above its start, and
  // nothing is drawn.
  const std::int64_t from_x = std::max<std::int64_t>(0, -left);
  const std::int64_t to_x = std::min<std::int64_t>(picture.width, frame.width - left);
  const std::int64_t from_y = std::max<std::int64_t>(0, -top);
  const std::int64_t to_y = std::min<std::int64_t>(picture.height, frame.height - top);
  for (std::int64_t py = from_y; py < to_y; ++py) {
    const std::uint8_t* in = picture.bgra.data() + (py * picture.width + from_x) * 4;
    std::uint8_t* out = frame.bgrx.data() + (top + py) * frame.stride + (left + from_x) * 4;
    for (std::int64_t px = from_x; px < to_x; ++px, in += 4, out += 4) {
      // The picture is premultiplied, so its colour is added unscaled and only the frame's is
      // weakened. Alpha 128, picture 100 and frame 200 give 100 + (200 * 127 + 127) / 255 = 200.
      // The cap stops a colour brighter than its alpha from wrapping round, and the frame's fourth
      // byte is left alone.
      const unsigned keep = 255u - in[3];
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<std::uint8_t>(std::min(255u, in[c] + (out[c] * keep + 127u) / 255u));
    }
  }
}

}  // namespace velmora::native::linux_platform
