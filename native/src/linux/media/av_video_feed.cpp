/*
 * Turns a time in milliseconds into a decoded picture of one video stream. at_or_before and
 * decoded_at_or_before both go through advance_to, which moves frames from ahead_ to current_
 * until current_ answers the time; a frame decoded too far waits in ahead_ for the next call.
 * Times and frames are compared in stream ticks that count from start_. The last picture given out
 * is kept, so asking for the same frame again costs no second conversion or clone. exactly_at
 * shares the decoder but gives up the position, so the next call seeks.
 */
#include "linux/media/av_video_feed.h"

#include <cmath>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace velmora::native::linux_platform::media {
namespace {

using protocol::NativeFailure;
using protocol::NativeResult;
using protocol::VideoEditExportError;

std::unexpected<NativeFailure> invalid_media() { return std::unexpected(NativeFailure{VideoEditExportError::invalidMedia}); }

// Decoding forward through more than this costs more than a seek.
constexpr double kSeekAheadMs = 2000;
constexpr int kConversionThreads = 4;

}  // namespace

NativeResult<std::unique_ptr<AvVideoFeed>> AvVideoFeed::open(const std::string& path, int decoder_threads) {
  // The level is global to libav, so this silences its log for the whole process.
  av_log_set_level(AV_LOG_QUIET);
  std::unique_ptr<AvVideoFeed> feed(new AvVideoFeed);
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return invalid_media();
  // Ownership passes only after a successful open; avformat_open_input frees the context itself
  // when it fails.
  feed->input_.reset(raw);
  if (avformat_find_stream_info(raw, nullptr) < 0) return invalid_media();
  const AVCodec* codec = nullptr;
  feed->index_ = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (feed->index_ < 0 || codec == nullptr) return invalid_media();
  feed->stream_ = raw->streams[feed->index_];
  // The demuxer drops the packets of discarded streams, so decode reads little besides its own.
  for (unsigned i = 0; i < raw->nb_streams; ++i)
    if (static_cast<int>(i) != feed->index_) raw->streams[i]->discard = AVDISCARD_ALL;
  feed->start_ = feed->stream_->start_time == AV_NOPTS_VALUE ? 0 : feed->stream_->start_time;
  feed->decoder_.reset(avcodec_alloc_context3(codec));
  if (!feed->decoder_ || avcodec_parameters_to_context(feed->decoder_.get(), feed->stream_->codecpar) < 0)
    return invalid_media();
  feed->decoder_->thread_count = decoder_threads;
  // Frame threading holds output back by several frames, which decode gets out at the end by
  // draining.
  feed->decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (avcodec_open2(feed->decoder_.get(), codec, nullptr) < 0) return invalid_media();
  // These three were allocated by the member initialisers, which cannot report a failure
  // themselves.
  if (!feed->packet_ || !feed->current_ || !feed->ahead_) return invalid_media();
  return feed;
}

AvVideoFeed::~AvVideoFeed() { sws_freeContext(scale_); }

std::int64_t AvVideoFeed::ts_of(double ms) const {
  // With a time base of 1/90000 and start_ 0, 40 ms gives 40 * 90000 / 1000 = 3600 ticks. floor
  // also rounds negative times down, which advance_to produces when it subtracts kSeekAheadMs from
  // an early time.
  return start_ + static_cast<std::int64_t>(std::floor(ms * stream_->time_base.den / (1000.0 * stream_->time_base.num)));
}

std::int64_t AvVideoFeed::pts_of(const AVFrame* frame) const {
  return frame->best_effort_timestamp == AV_NOPTS_VALUE ? start_ : frame->best_effort_timestamp;
}

void AvVideoFeed::seek(std::int64_t ts) {
  // BACKWARD lands on a key frame at or before ts, so callers must decode forward from there to
  // reach their time.
  av_seek_frame(input_.get(), index_, ts, AVSEEK_FLAG_BACKWARD);
  // Drops frames buffered from the old position and ends a drain; without it the decoder would
  // take no packets after the end of the stream.
  avcodec_flush_buffers(decoder_.get());
  has_current_ = has_ahead_ = draining_ = ended_ = false;
  shared_.reset();
}

NativeResult<bool> AvVideoFeed::decode(AVFrame* out) {
  while (true) {
    // Output is asked for before input is sent, so a packet is read only when the decoder has
    // nothing ready.
    const int got = avcodec_receive_frame(decoder_.get(), out);
    if (got == 0) return true;
    if (got == AVERROR_EOF) {
      ended_ = true;
      return false;
    }
    if (got != AVERROR(EAGAIN)) return invalid_media();
    if (draining_) return false;
    const int read = av_read_frame(input_.get(), packet_.get());
    if (read < 0) {
      // The null packet makes the decoder release the frames it still holds; later rounds collect
      // them until AVERROR_EOF.
      draining_ = true;
      avcodec_send_packet(decoder_.get(), nullptr);
      continue;
    }
    if (packet_->stream_index == index_) {
      const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
      av_packet_unref(packet_.get());
      if (sent < 0 && sent != AVERROR(EAGAIN)) return invalid_media();
    } else {
      av_packet_unref(packet_.get());
    }
  }
}

NativeResult<void> AvVideoFeed::advance_to(double ms) {
  const std::int64_t target = ts_of(ms);
  const std::int64_t far = ts_of(ms - kSeekAheadMs);
  if (!has_current_ && !has_ahead_ && !ended_) {
    // Reached on the first call and after exactly_at, when there is no position to go on from.
    seek(target);
  } else if ((has_current_ && (target < pts_of(current_.get()) || pts_of(current_.get()) < far))) {
    seek(target);
  }
  // With frames at 0, 40 and 80 ms, a request for 50 moves 0 and then 40 into current_ and leaves
  // 80 in ahead_. A request for 80 then takes that frame without decoding.
  while (true) {
    if (!has_ahead_ && !ended_) {
      auto got = decode(ahead_.get());
      if (!got) return std::unexpected(got.error());
      has_ahead_ = *got;
    }
    if (!has_ahead_) break;
    // The first frame after a seek stands in for times before it.
    if (pts_of(ahead_.get()) > target && has_current_) break;
    // av_frame_move_ref overwrites its target without releasing it, so the old picture must be let
    // go first.
    av_frame_unref(current_.get());
    av_frame_move_ref(current_.get(), ahead_.get());
    has_current_ = true;
    has_ahead_ = false;
    if (pts_of(current_.get()) >= target) break;
  }
  // Past the last frame current_ stays as the answer; this fails only when nothing could be
  // decoded.
  if (!has_current_) return invalid_media();
  return {};
}

NativeResult<std::shared_ptr<const image::Image>> AvVideoFeed::at_or_before(double ms) {
  if (auto at = advance_to(ms); !at) return std::unexpected(at.error());
  const std::int64_t pts = pts_of(current_.get());
  if (!converted_ || converted_pts_ != pts) {
    auto image = to_bgra(current_.get());
    if (!image) return std::unexpected(image.error());
    converted_ = std::make_shared<const image::Image>(std::move(*image));
    converted_pts_ = pts;
  }
  return converted_;
}

NativeResult<std::shared_ptr<const AVFrame>> AvVideoFeed::decoded_at_or_before(double ms) {
  if (auto at = advance_to(ms); !at) return std::unexpected(at.error());
  const AVFrame* frame = current_.get();
  if (!shared_ || shared_->best_effort_timestamp != frame->best_effort_timestamp || shared_->pts != frame->pts) {
    // The clone refers to the same buffers, so a caller's picture outlives current_ moving on.
    AVFrame* copy = av_frame_clone(frame);
    if (copy == nullptr) return invalid_media();
    shared_ = std::shared_ptr<const AVFrame>(copy, [](const AVFrame* f) {
      AVFrame* owned = const_cast<AVFrame*>(f);
      av_frame_free(&owned);
    });
  }
  return shared_;
}

NativeResult<image::Image> AvVideoFeed::exactly_at(std::int64_t ms) {
  const std::int64_t target = ts_of(static_cast<double>(ms));
  seek(target);
  while (true) {
    auto got = decode(ahead_.get());
    if (!got) return std::unexpected(got.error());
    if (!*got) return invalid_media();
    // Earlier frames are decoded only as references and overwritten in ahead_ by the next round.
    if (pts_of(ahead_.get()) >= target) break;
  }
  auto image = to_bgra(ahead_.get());
  av_frame_unref(ahead_.get());
  // The feed's position is spent; the next at_or_before seeks again.
  has_current_ = has_ahead_ = false;
  ended_ = false;
  converted_.reset();
  return image;
}

NativeResult<image::Image> AvVideoFeed::to_bgra(const AVFrame* frame) {
  if (scale_ == nullptr || scaled_width_ != frame->width || scaled_height_ != frame->height ||
      scaled_format_ != frame->format) {
    sws_freeContext(scale_);
    scale_ = sws_alloc_context();
    if (scale_ == nullptr) return invalid_media();
    av_opt_set_int(scale_, "srcw", frame->width, 0);
    av_opt_set_int(scale_, "srch", frame->height, 0);
    av_opt_set_int(scale_, "src_format", frame->format, 0);
    av_opt_set_int(scale_, "dstw", frame->width, 0);
    av_opt_set_int(scale_, "dsth", frame->height, 0);
    av_opt_set_int(scale_, "dst_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(scale_, "sws_flags", SWS_BILINEAR, 0);
    // The conversion is the decode thread's largest cost at 1080p and above.
    av_opt_set_int(scale_, "threads", kConversionThreads, 0);
    if (sws_init_context(scale_, nullptr, nullptr) < 0) {
      sws_freeContext(scale_);
      // Cleared so that neither the next call nor the destructor frees it again.
      scale_ = nullptr;
      return invalid_media();
    }
    scaled_width_ = frame->width;
    scaled_height_ = frame->height;
    scaled_format_ = frame->format;
  }
  auto image = pool_->acquire_for_overwrite(frame->width, frame->height);
  if (!image) return invalid_media();
  Frame out(av_frame_alloc());
  if (!out) return invalid_media();
  out->format = AV_PIX_FMT_BGRA;
  out->width = frame->width;
  out->height = frame->height;
  out->data[0] = image->data();
  out->linesize[0] = image->stride();
  // The scaler writes straight into the image's pixels. Without a buffer reference sws_scale_frame
  // would allocate its own; the empty release function leaves the memory to the image.
  out->buf[0] = av_buffer_create(image->data(), static_cast<std::size_t>(image->stride()) * image->height(),
                                 [](void*, std::uint8_t*) {}, nullptr, 0);
  if (out->buf[0] == nullptr || sws_scale_frame(scale_, out.get(), frame) < 0) return invalid_media();
  return std::move(*image);
}

}  // namespace velmora::native::linux_platform::media
