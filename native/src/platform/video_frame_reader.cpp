/*
 * Takes one still picture out of a video file with FFmpeg. read_video_frame opens the file, picks
 * a target time from the duration, seeks back to a keyframe and decodes forward until it reaches
 * the target. The chosen frame is then scaled to RGB and turned upright. FFmpeg objects are held
 * in unique_ptr aliases with their own deleters, so an early return releases them.
 */
#include "platform/video_frame_reader.h"

#include <memory>

#include "image/image_orientation.h"
#include "media/video_frame_time.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace velmora::native::platform::blocking {
namespace {

using image::RasterImage;

struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFreer {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using Format = std::unique_ptr<AVFormatContext, FormatCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Scale = std::unique_ptr<SwsContext, ScaleFreer>;

// Microseconds. The stream's own duration is preferred and converted from its time base: 90000
// ticks of 1/30000 s give 3,000,000. The container's duration is already in microseconds; 0 means
// neither is known.
std::int64_t duration_us(const AVFormatContext* format, const AVStream* stream) {
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    return av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
  if (format->duration != AV_NOPTS_VALUE && format->duration > 0) return format->duration;
  return 0;
}

// Degrees clockwise that make the picture upright.
int display_rotation(const AVStream* stream) {
  const auto* matrix =
      reinterpret_cast<const std::int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  if (!matrix) return 0;
  const double counterclockwise = av_display_rotation_get(matrix);
  // NaN, which a singular matrix gives, is the only value unequal to itself and counts as no
  // rotation. Otherwise the sign flips: -90 counterclockwise is 90 clockwise.
  return counterclockwise != counterclockwise ? 0 : static_cast<int>(-counterclockwise);
}

std::expected<RasterImage, VideoFrameError> to_rgb(const AVFrame& frame, std::uint32_t max_side) {
  const image::PixelSize size = image::fit_within(
      {static_cast<std::uint32_t>(frame.width), static_cast<std::uint32_t>(frame.height)}, max_side);
  // Converts the pixel format and resizes in one pass; SWS_AREA averages source pixels, which
  // suits shrinking.
  Scale scale(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                             static_cast<int>(size.width), static_cast<int>(size.height), AV_PIX_FMT_RGB24, SWS_AREA,
                             nullptr, nullptr, nullptr));
  if (!scale) return std::unexpected(VideoFrameError::decodeFailed);
  RasterImage out;
  out.width = size.width;
  out.height = size.height;
  out.channels = 3;
  out.pixels.resize(out.row_bytes() * out.height);
  std::uint8_t* planes[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(out.row_bytes()), 0, 0, 0};
  // sws_scale returns the number of rows it wrote, so any other count than the full height is a
  // failure.
  if (sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) !=
      static_cast<int>(size.height))
    return std::unexpected(VideoFrameError::decodeFailed);
  return out;
}

}  // namespace

std::expected<RasterImage, VideoFrameError> read_video_frame(const std::string& path,
                                                             std::optional<std::int64_t> time_ms,
                                                             std::uint32_t max_side) {
  // This setting is process-wide and silences FFmpeg's other users too.
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* raw = nullptr;
  // On failure FFmpeg frees the context itself, so raw gets an owner only after success.
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) != 0) return std::unexpected(VideoFrameError::openFailed);
  Format format(raw);
  if (avformat_find_stream_info(format.get(), nullptr) < 0) return std::unexpected(VideoFrameError::openFailed);
  const AVCodec* decoder = nullptr;
  const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (index < 0 || !decoder) return std::unexpected(VideoFrameError::noVideoStream);
  AVStream* stream = format->streams[index];
  const std::int64_t duration = duration_us(format.get(), stream);
  if (duration <= 0) return std::unexpected(VideoFrameError::noDuration);

  Codec codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0)
    return std::unexpected(VideoFrameError::decodeFailed);
  // Reaching a frame seconds after its keyframe decodes every frame between
  // them: on all the cores, as the decoder chooses.
  codec->thread_count = 0;
  codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return std::unexpected(VideoFrameError::decodeFailed);

  const std::int64_t target_us = media::thumbnail_frame_time_us(duration, time_ms);
  const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  // Stream timestamps need not begin at 0, so the start is added: with start 900 and a time base
  // of 1/90000, a target of 2 s becomes 180900.
  const std::int64_t target = start + av_rescale_q(target_us, AV_TIME_BASE_Q, stream->time_base);
  // The keyframe at or before the target; decoding runs forward from there.
  if (target > start) av_seek_frame(format.get(), index, target, AVSEEK_FLAG_BACKWARD);

  Packet packet(av_packet_alloc());
  Frame frame(av_frame_alloc());
  Frame chosen(av_frame_alloc());
  if (!packet || !frame || !chosen) return std::unexpected(VideoFrameError::decodeFailed);
  bool have = false;
  bool past = false;
  bool draining = false;
  while (!past) {
    if (!draining) {
      const int read = av_read_frame(format.get(), packet.get());
      if (read < 0) {
        draining = true;
        // A null packet tells the decoder that input has ended, so it gives up the frames it still
        // holds. The draining flag keeps this from being sent twice.
        avcodec_send_packet(codec.get(), nullptr);
      } else {
        if (packet->stream_index == index) avcodec_send_packet(codec.get(), packet.get());
        av_packet_unref(packet.get());
      }
    }
    // The decoder is emptied until it asks for more input, which leaves it room for the next
    // packet.
    while (true) {
      const int got = avcodec_receive_frame(codec.get(), frame.get());
      if (got == AVERROR(EAGAIN)) break;
      if (got < 0) {
        past = true;  // drained or failed: keep what we have
        break;
      }
      const std::int64_t pts = frame->best_effort_timestamp == AV_NOPTS_VALUE ? start : frame->best_effort_timestamp;
      // Frames before the target replace one another; the first frame of the
      // video stands in when even it starts after the target.
      if (pts <= target || !have) {
        // av_frame_move_ref does not release what the destination holds, so the earlier choice
        // must be dropped first or its buffers would leak.
        av_frame_unref(chosen.get());
        av_frame_move_ref(chosen.get(), frame.get());
        have = true;
      }
      av_frame_unref(frame.get());
      // With target 100 and frames at 0, 40, 80 and 120, the frame at 80 is kept: 120 ends the
      // search without replacing it.
      if (pts >= target) {
        past = true;
        break;
      }
    }
  }
  if (!have) return std::unexpected(VideoFrameError::decodeFailed);
  auto image = to_rgb(*chosen, max_side);
  if (!image) return image;
  // Rotation comes after scaling, so it works on the already reduced picture.
  const int rotation = display_rotation(stream);
  return rotation == 0 ? std::move(*image) : image::rotate_clockwise(*image, rotation);
}

}  // namespace velmora::native::platform::blocking
