/*
 * Turns BGRx screen images into YUV 4:2:0 frames of one fixed size. Each render() picks a centred
 * crop, makes sure the scaler fits it, takes a destination buffer from a pool and scales straight
 * out of the caller's pixels. The scaler and the pool live on between calls and have no lock, so
 * calls on one renderer must not overlap.
 */
#include "linux/media_writer/ffmpeg_picture_renderer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <thread>

namespace velmora::native::linux_platform {
namespace {

// Returns null on failure, otherwise a context the caller must free. The options have to be set
// before sws_init_context(), which builds the scaler from them.
SwsContext* make_scaler(int in_w, int in_h, int out_w, int out_h) {
  SwsContext* c = sws_alloc_context();
  if (c == nullptr) return nullptr;
  av_opt_set_int(c, "srcw", in_w, 0);
  av_opt_set_int(c, "srch", in_h, 0);
  av_opt_set_int(c, "src_format", AV_PIX_FMT_BGR0, 0);
  av_opt_set_int(c, "dstw", out_w, 0);
  av_opt_set_int(c, "dsth", out_h, 0);
  av_opt_set_int(c, "dst_format", AV_PIX_FMT_YUV420P, 0);
  av_opt_set_int(c, "sws_flags", SWS_BILINEAR, 0);
  // Slices of one picture on several threads: a 1080p frame stays well
  // inside one frame interval.
  av_opt_set_int(c, "threads", std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4), 0);
  if (sws_init_context(c, nullptr, nullptr) < 0) {
    sws_freeContext(c);
    return nullptr;
  }
  // The 1 marks the source as full range, the 0 the output as limited range. Brightness stays at
  // 0, contrast and saturation at 1.0, which is 1 << 16 in 16.16 fixed point.
  sws_setColorspaceDetails(c, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                           1 << 16, 1 << 16);
  return c;
}

}  // namespace

recording::MediaPicturePtr FfmpegPictureRenderer::render(const recording::BgrxImage& image) {
  if (image.data == nullptr || image.width < 1 || image.height < 1) return nullptr;
  const int out_w = width_, out_h = height_;
  // Aspect fill: the largest centred part of the image with the track's shape.
  const double scale = std::max(static_cast<double>(out_w) / image.width, static_cast<double>(out_h) / image.height);
  // A 2560x1080 image for a 1280x720 track gives scale max(0.5, 0.667), a crop of 1920x1080 and x0
  // = 320. The clamp keeps rounding from leaving the image or reaching zero.
  const int crop_w = std::clamp(static_cast<int>(std::lround(out_w / scale)), 1, image.width);
  const int crop_h = std::clamp(static_cast<int>(std::lround(out_h / scale)), 1, image.height);
  const int x0 = (image.width - crop_w) / 2, y0 = (image.height - crop_h) / 2;
  // Only the crop's size matters here, as its position goes into the start pointer below. After a
  // failed build scaler_ is null, so the next call tries again.
  if (!scaler_ || scaler_width_ != crop_w || scaler_height_ != crop_h) {
    scaler_.reset(make_scaler(crop_w, crop_h, out_w, out_h));
    scaler_width_ = crop_w;
    scaler_height_ = crop_h;
  }
  if (!scaler_) return nullptr;
  media::Frame out(av_frame_alloc());
  if (!out) return nullptr;
  out->format = AV_PIX_FMT_YUV420P;
  out->width = out_w;
  out->height = out_h;
  out->color_primaries = AVCOL_PRI_BT709;
  out->color_trc = AVCOL_TRC_BT709;
  out->colorspace = AVCOL_SPC_BT709;
  out->color_range = AVCOL_RANGE_MPEG;
  if (!take_picture_buffer(*out)) return nullptr;
  media::Frame in(av_frame_alloc());
  if (!in) return nullptr;
  in->format = AV_PIX_FMT_BGR0;
  in->width = crop_w;
  in->height = crop_h;
  auto* start = const_cast<std::uint8_t*>(image.data) + static_cast<std::ptrdiff_t>(y0) * image.stride + x0 * 4;
  // A borrowed buffer: the scaler takes a reference instead of copying the screen.
  in->buf[0] = av_buffer_create(start, static_cast<std::size_t>(image.stride) * crop_h, [](void*, std::uint8_t*) {},
                                nullptr, AV_BUFFER_FLAG_READONLY);
  if (in->buf[0] == nullptr) return nullptr;
  in->data[0] = start;
  in->linesize[0] = image.stride;
  if (sws_scale_frame(scaler_.get(), out.get(), in.get()) < 0) return nullptr;
  return std::make_shared<FfmpegPicture>(std::move(out));
}

bool FfmpegPictureRenderer::take_picture_buffer(AVFrame& out) {
  // The layout is worked out once, from the first picture, so every later one must have the same
  // size. 1366x768 gives line sizes 1408, 704 and 704 and plane offsets 0, 1081344 and 1351680.
  if (!pictures_) {
    const int chroma_w = (out.width + 1) / 2, chroma_h = (out.height + 1) / 2;
    picture_linesize_ = {FFALIGN(out.width, 64), FFALIGN(chroma_w, 64), FFALIGN(chroma_w, 64)};
    const auto luma = static_cast<std::size_t>(picture_linesize_[0]) * static_cast<std::size_t>(out.height);
    const auto chroma = static_cast<std::size_t>(picture_linesize_[1]) * static_cast<std::size_t>(chroma_h);
    picture_offset_ = {0, luma, luma + chroma};
    // Room past the last row for the SIMD readers that overshoot it.
    pictures_.reset(av_buffer_pool_init(luma + 2 * chroma + AV_INPUT_BUFFER_PADDING_SIZE, av_buffer_alloc));
    if (!pictures_) return false;
  }
  // The three planes share this one reference; dropping the last one returns the whole buffer to
  // the pool.
  out.buf[0] = av_buffer_pool_get(pictures_.get());
  if (out.buf[0] == nullptr) return false;
  for (int plane = 0; plane < 3; ++plane) {
    out.data[plane] = out.buf[0]->data + picture_offset_[plane];
    out.linesize[plane] = picture_linesize_[plane];
  }
  return true;
}

}  // namespace velmora::native::linux_platform
