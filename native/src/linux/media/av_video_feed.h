#pragma once
// The first video stream of a file, decoded forward as the render asks for
// later times, each frame handed out as premultiplied BGRA in its stored
// orientation. A time before the current frame, or far past it, seeks to the
// key frame before it first. Inside linux/ only.

#include <cstdint>
#include <memory>
#include <string>

#include "image/image.h"
#include "linux/media/av_handles.h"
#include "protocol/native_failure.h"

struct SwsContext;

namespace velmora::native::linux_platform::media {

class AvVideoFeed {
 public:
  // invalidMedia when the file, its video stream or its decoder cannot open.
  static protocol::NativeResult<std::unique_ptr<AvVideoFeed>> open(const std::string& path, int decoder_threads);
  ~AvVideoFeed();

  // The latest frame shown at or before `ms` after the stream's start (the
  // first frame when none is). Consecutive times showing one frame share it.
  protocol::NativeResult<std::shared_ptr<const image::Image>> at_or_before(double ms);
  // The same frame as decoded (a reference to the decoder's picture, never
  // to be written), for callers that draw on its planes.
  protocol::NativeResult<std::shared_ptr<const AVFrame>> decoded_at_or_before(double ms);
  // The first frame shown at or after `ms`, decoded from the key frame
  // before it; invalidMedia when the stream ends first.
  protocol::NativeResult<image::Image> exactly_at(std::int64_t ms);

  const AVStream* stream() const { return stream_; }

 private:
  AvVideoFeed() = default;
  void seek(std::int64_t ts);
  // Decodes the next frame into `out`; false at the end of the stream.
  protocol::NativeResult<bool> decode(AVFrame* out);
  // Makes current_ the frame shown at or before `ms`.
  protocol::NativeResult<void> advance_to(double ms);
  std::int64_t ts_of(double ms) const;
  std::int64_t pts_of(const AVFrame* frame) const;
  protocol::NativeResult<image::Image> to_bgra(const AVFrame* frame);

  FormatInput input_;
  CodecContext decoder_;
  AVStream* stream_ = nullptr;
  int index_ = -1;
  std::int64_t start_ = 0;
  Packet packet_{av_packet_alloc()};
  Frame current_{av_frame_alloc()};
  Frame ahead_{av_frame_alloc()};
  bool has_current_ = false;
  bool has_ahead_ = false;
  bool draining_ = false;
  bool ended_ = false;
  std::int64_t converted_pts_ = AV_NOPTS_VALUE;
  std::shared_ptr<const image::Image> converted_;
  std::shared_ptr<const AVFrame> shared_;  // current_'s picture, once asked for
  // Enough buffers for the frames a render holds at once (its short queue,
  // the frame being composed and the one being decoded), so a steady render
  // reuses them rather than mapping and zeroing fresh pages for every frame.
  std::shared_ptr<image::ImagePool> pool_ = image::ImagePool::create(8);
  SwsContext* scale_ = nullptr;
  int scaled_width_ = 0;
  int scaled_height_ = 0;
  int scaled_format_ = -1;
};

}  // namespace velmora::native::linux_platform::media
