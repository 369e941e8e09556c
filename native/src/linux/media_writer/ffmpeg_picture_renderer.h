#pragma once
// The pictures of one picture track: a screen image cut to the track's shape
// (the largest centred part, aspect fill), scaled and converted from BGRx to
// BT.709 YUV 4:2:0 in limited range. On the segment writer's queue only;
// inside linux/ only.

extern "C" {
#include <libavutil/buffer.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <cstddef>
#include <memory>

#include "linux/media/av_handles.h"
#include "recording/media_writer.h"

namespace velmora::native::linux_platform {

// A rendered picture, as the writer's encoders take it.
class FfmpegPicture final : public recording::MediaPicture {
 public:
  explicit FfmpegPicture(media::Frame frame) : frame(std::move(frame)) {}
  media::Frame frame;
};

class FfmpegPictureRenderer {
 public:
  FfmpegPictureRenderer(int width, int height) : width_(width), height_(height) {}

  // Null when the image is empty or FFmpeg refuses.
  recording::MediaPicturePtr render(const recording::BgrxImage& image);

 private:
  struct ScalerFreer {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
  };
  struct BufferPoolFreer {
    // The pool itself goes once the last picture taken from it is let go.
    void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
  };

  // The three planes of a picture of the track's size in one pooled buffer.
  bool take_picture_buffer(AVFrame& out);

  int width_;
  int height_;
  std::unique_ptr<SwsContext, ScalerFreer> scaler_;
  int scaler_width_ = 0;
  int scaler_height_ = 0;
  // Rendered pictures, reused once the encoder and the segment writer let them
  // go: a fresh 1080p picture per frame cost the kernel 760 zeroed pages.
  std::unique_ptr<AVBufferPool, BufferPoolFreer> pictures_;
  std::array<int, 3> picture_linesize_{};
  std::array<std::size_t, 3> picture_offset_{};
};

}  // namespace velmora::native::linux_platform
