/*
 * Compares two frames from the cheapest test to the dearest: the descriptive fields first, then
 * the pixel format's suitability, then the bytes of each plane, with a palette last. The first
 * difference ends the comparison, and a format whose rows cannot be measured in bytes counts as
 * different.
 */
#include "linux/media/av_same_picture.h"

#include <cstddef>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace velmora::native::linux_platform::media {
namespace {

constexpr std::size_t kPaletteBytes = 4 * 256;

// Planes sharing one address and stride are equal without reading them, which also covers two null
// planes with equal strides. Otherwise only `bytes` of each row are compared, so padding never
// matters and the strides may differ.
bool same_rows(const AVFrame* a, const AVFrame* b, int plane, std::size_t bytes, int rows) {
  if (a->data[plane] == b->data[plane] && a->linesize[plane] == b->linesize[plane]) return true;
  if (a->data[plane] == nullptr || b->data[plane] == nullptr) return false;
  for (int y = 0; y < rows; ++y)
    if (std::memcmp(a->data[plane] + static_cast<std::ptrdiff_t>(y) * a->linesize[plane],
                    b->data[plane] + static_cast<std::ptrdiff_t>(y) * b->linesize[plane], bytes) != 0)
      return false;
  return true;
}

}  // namespace

bool same_picture(const AVFrame* a, const AVFrame* b) {
  if (a->format != b->format || a->width != b->width || a->height != b->height ||
      a->color_range != b->color_range || a->colorspace != b->colorspace || a->color_trc != b->color_trc ||
      a->color_primaries != b->color_primaries || a->chroma_location != b->chroma_location ||
      a->interlaced_frame != b->interlaced_frame || a->top_field_first != b->top_field_first)
    return false;
  const auto format = static_cast<AVPixelFormat>(a->format);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  if (desc == nullptr || a->hw_frames_ctx != nullptr || b->hw_frames_ctx != nullptr ||
      (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)) != 0)
    return false;
  const int planes = av_pix_fmt_count_planes(format);
  for (int plane = 0; plane < planes; ++plane) {
    const int bytes = av_image_get_linesize(format, a->width, plane);
    if (bytes <= 0) return false;
    // Planes 1 and 2 hold subsampled chroma unless the format is RGB; alpha in plane 3 keeps full
    // height. The shift rounds up, so 5 luma rows with log2_chroma_h of 1 give 3 chroma rows, and
    // the last one is not missed.
    const bool chroma = (plane == 1 || plane == 2) && (desc->flags & AV_PIX_FMT_FLAG_RGB) == 0;
    const int rows = chroma ? AV_CEIL_RSHIFT(a->height, desc->log2_chroma_h) : a->height;
    if (!same_rows(a, b, plane, static_cast<std::size_t>(bytes), rows)) return false;
  }
  // The palette sits in data[1] but is not counted as a plane by FFmpeg, so the loop above does
  // not reach it; equal indices could still show different colours.
  if ((desc->flags & AV_PIX_FMT_FLAG_PAL) != 0 && !same_rows(a, b, 1, kPaletteBytes, 1)) return false;
  return true;
}

}  // namespace velmora::native::linux_platform::media
