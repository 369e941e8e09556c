/*
 * Converts frames between FFmpeg's RGB32 and BGR24 layouts by copying pixels row by row into newly
 * allocated frames. Packing first scans the alpha bytes and goes ahead only if each is 0xff, which
 * is what lets unpacking write that constant back without loss. Both directions get their target
 * from one helper, and a frame that does not qualify is passed straight through.
 */
#include "linux/media/av_packed_frame.h"

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace velmora::native::linux_platform::media {
namespace {

// RGB32 is B, G, R, A in memory on a little-endian machine, so BGR24 is the
// same bytes less the fourth; elsewhere frames stay as they are.
constexpr bool kPackable = AV_PIX_FMT_RGB32 == AV_PIX_FMT_BGRA;
constexpr std::uint8_t kOpaque = 0xff;

// Steps by linesize, not width times pixel size, since rows may be padded; widening `y` first
// keeps the product out of int range limits.
const std::uint8_t* row_of(const AVFrame* f, int y) {
  return f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
}
std::uint8_t* row_of(AVFrame* f, int y) { return f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0]; }

bool opaque(const AVFrame* f) {
  for (int y = 0; y < f->height; ++y) {
    const std::uint8_t* pixel = row_of(f, y);
    for (int x = 0; x < f->width; ++x, pixel += 4)
      if (pixel[3] != kOpaque) return false;
  }
  return true;
}

// A frame of `format` and `source`'s size and properties, or null.
Frame alike(const AVFrame* source, AVPixelFormat format) {
  // Format and size must be set before av_frame_get_buffer, which sizes the planes from them.
  Frame made(av_frame_alloc());
  if (!made) return nullptr;
  made->format = format;
  made->width = source->width;
  made->height = source->height;
  if (av_frame_get_buffer(made.get(), 0) < 0 || av_frame_copy_props(made.get(), source) < 0) return nullptr;
  return made;
}

}  // namespace

bool is_packed(const AVFrame* frame) { return kPackable && frame->format == AV_PIX_FMT_BGR24; }

Frame packed_opaque(Frame frame) {
  if (!kPackable || !frame || frame->format != AV_PIX_FMT_RGB32 || !opaque(frame.get())) return frame;
  Frame packed = alike(frame.get(), AV_PIX_FMT_BGR24);
  // Failing to allocate costs only the saving here: the caller still gets a usable RGB32 frame.
  if (!packed) return frame;
  for (int y = 0; y < frame->height; ++y) {
    const std::uint8_t* from = row_of(frame.get(), y);
    std::uint8_t* to = row_of(packed.get(), y);
    for (int x = 0; x < frame->width; ++x, from += 4, to += 3) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }
  return packed;
}

Frame unpacked(Frame frame) {
  if (!frame || !is_packed(frame.get())) return frame;
  Frame full = alike(frame.get(), AV_PIX_FMT_RGB32);
  // Unlike packing, this cannot fall back to its input, because a caller expecting four bytes a
  // pixel would misread BGR24.
  if (!full) return nullptr;
  for (int y = 0; y < frame->height; ++y) {
    const std::uint8_t* from = row_of(frame.get(), y);
    std::uint8_t* to = row_of(full.get(), y);
    for (int x = 0; x < frame->width; ++x, from += 3, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = kOpaque;
    }
  }
  return full;
}

}  // namespace velmora::native::linux_platform::media
