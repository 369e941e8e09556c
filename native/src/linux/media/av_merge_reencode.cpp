/*
 * Decodes the segments of one track and encodes them again into a single output stream, with each
 * segment placed at its slot's start on a shared timeline. Packets pass through feed() to the
 * slot's decoder, decoded frames to the subclass's take(), and encode() hands the result to the
 * encoder and muxer. The decoder is replaced per slot, while the encoder, the last video timestamp
 * and the audio sample counts last for the whole join and keep output times rising across slots.
 * Create the track before the header is written, run begin_slot, feed and end_slot for the
 * segments in order, then finish once.
 */
#include "linux/media/av_merge_reencode.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "linux/media/av_merge_io.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace velmora::native::linux_platform::media {

using recording::MergeMediaError;

namespace {

using E = MergeMediaError;
template <class T = void>
using Result = std::expected<T, E>;

// Allocation, codec and muxer failures all become this one value; a video codec or media type that
// cannot be rebuilt is parametersDiffer instead.
std::unexpected<E> write_failed() { return std::unexpected(E::writeFailed); }

// Also the audio encoder's clock: its time base is 1/48,000, so a count of samples serves directly
// as a timestamp.
constexpr int kAudioRate = 48'000;
constexpr int kAudioBitRate = 192'000;
// Quality close to the recorder's own, at a speed that keeps a long
// recovery within the main application's time-out.
constexpr const char* kX264Preset = "veryfast";
constexpr const char* kX265Preset = "superfast";
constexpr int kCrf = 18;

struct SwsFreer {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct SwrFreer {
  void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FifoFreer {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

// A stream without a matrix is a success and stays without one. The bytes are copied because the
// side data of `to` has to outlive the input that `from` belongs to.
Result<> copy_display_matrix(const AVStream* from, AVStream* to) {
  std::size_t size = 0;
  const std::uint8_t* matrix = av_stream_get_side_data(from, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (matrix == nullptr) return {};
  std::uint8_t* copy = av_stream_new_side_data(to, AV_PKT_DATA_DISPLAYMATRIX, size);
  if (copy == nullptr) return write_failed();
  std::memcpy(copy, matrix, size);
  return {};
}

// Later segments are scaled to the size and pixel format chosen here, so only the first one shapes
// the encoder.
Result<CodecContext> video_encoder_like(const AVStream* first, const AVFormatContext* out) {
  const AVCodecParameters* p = first->codecpar;
  const bool hevc = p->codec_id == AV_CODEC_ID_HEVC;
  if (!hevc && p->codec_id != AV_CODEC_ID_H264) return std::unexpected(E::parametersDiffer);
  // Looked up by name, not by codec id, because the preset, crf and x265-params options below are
  // private to these two encoders.
  const AVCodec* codec = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
  if (codec == nullptr) return write_failed();
  CodecContext context(avcodec_alloc_context3(codec));
  if (!context) return write_failed();
  context->width = p->width;
  context->height = p->height;
  context->pix_fmt = p->format >= 0 ? static_cast<AVPixelFormat>(p->format) : AV_PIX_FMT_YUV420P;
  context->time_base = first->time_base;
  // The average rate may be unknown (0), then the stream's base rate stands in. With neither,
  // framerate stays unset and packets get no length from VideoReencoder.
  const AVRational rate = first->avg_frame_rate.num > 0 ? first->avg_frame_rate : first->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) context->framerate = rate;
  if (p->sample_aspect_ratio.num > 0) context->sample_aspect_ratio = p->sample_aspect_ratio;
  context->color_range = p->color_range;
  context->color_primaries = p->color_primaries;
  context->color_trc = p->color_trc;
  context->colorspace = p->color_space;
  context->max_b_frames = 0;  // like the recorder's segments
  // The muxer's own choice for HEVC would be hev1.
  context->codec_tag = hevc ? MKTAG('h', 'v', 'c', '1') : MKTAG('a', 'v', 'c', '1');
  // Has to be set before the encoder opens: it then puts its parameter sets in extradata, where
  // MP4 wants them, instead of repeating them in the packets.
  if ((out->oformat->flags & AVFMT_GLOBALHEADER) != 0) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "preset", hevc ? kX265Preset : kX264Preset, 0);
  av_dict_set_int(&options, "crf", kCrf, 0);
  if (hevc) av_dict_set(&options, "x265-params", "log-level=none", 0);
  // The open takes the options it knows out of the dictionary and leaves the rest, so the
  // dictionary is freed whether or not it succeeded.
  const int opened = avcodec_open2(context.get(), codec, &options);
  av_dict_free(&options);
  if (opened < 0) return write_failed();
  return context;
}

Result<CodecContext> canonical_audio_encoder(const AVFormatContext* out) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (codec == nullptr) return write_failed();
  CodecContext context(avcodec_alloc_context3(codec));
  if (!context) return write_failed();
  context->sample_rate = kAudioRate;
  const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  if (av_channel_layout_copy(&context->ch_layout, &stereo) < 0) return write_failed();
  context->sample_fmt = AV_SAMPLE_FMT_FLTP;
  context->bit_rate = kAudioBitRate;
  context->profile = FF_PROFILE_AAC_LOW;
  context->time_base = AVRational{1, kAudioRate};
  if ((out->oformat->flags & AVFMT_GLOBALHEADER) != 0) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return write_failed();
  return context;
}

// Needs an opened encoder, since the extradata copied here is made by the open. The time base is a
// request that avformat_write_header may change, which is why encode() rescales to the stream's
// own value.
Result<AVStream*> add_stream(AVFormatContext* out, const AVCodecContext* encoder) {
  AVStream* stream = avformat_new_stream(out, nullptr);
  if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, encoder) < 0) return write_failed();
  stream->time_base = encoder->time_base;
  return stream;
}

// Video counts from the segment's own zero and is cut to its slot.
class VideoReencoder final : public TrackReencoder {
 public:
  // One frame in encoder ticks: at 30 frames a second and a time base of 1/90,000 that is 3,000.
  // It stays 0 when the rate is unknown.
  VideoReencoder(AVFormatContext* out, CodecContext encoder, AVStream* stream)
      : TrackReencoder(out, std::move(encoder), stream) {
    // The encoder leaves packets without a length; the last one's ends the track.
    if (encoder_->framerate.num > 0 && encoder_->framerate.den > 0)
      packet_duration_ = av_rescale_q(1, av_inv_q(encoder_->framerate), encoder_->time_base);
  }

  Result<> finish() override { return encode(nullptr); }

 private:
  Result<> slot_started() override {
    // A slot starting at 2,500,000 microseconds shifts its frames by 225,000 ticks of 1/90,000.
    shift_ = av_rescale_q(start_, kMicros, encoder_->time_base);
    return {};
  }
  Result<> slot_ended() override { return {}; }

  Result<> take(AVFrame* frame) override {
    AVCodecContext* enc = encoder_.get();
    const std::int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (ts == AV_NOPTS_VALUE) return {};
    // The slot is half open: with a length of 2,000,000, a frame at exactly 2,000,000 is dropped,
    // as that instant is where the next slot begins.
    const std::int64_t at = av_rescale_q(ts, in_->time_base, kMicros);
    if (at < 0 || at >= length_) return {};
    const std::int64_t pts = av_rescale_q(ts, in_->time_base, enc->time_base) + shift_;
    if (pts <= last_pts_) return {};  // two frames on one tick of the output clock
    AVFrame* picture = frame;
    if (frame->width != enc->width || frame->height != enc->height || frame->format != enc->pix_fmt) {
      // sws_getCachedContext reuses the old context or frees it and makes another, so ownership is
      // released to it first; keeping it in scale_ would free it twice.
      scale_.reset(sws_getCachedContext(scale_.release(), frame->width, frame->height,
                                        static_cast<AVPixelFormat>(frame->format), enc->width, enc->height,
                                        enc->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
      if (!scale_ || !scaled_) return write_failed();
      // The encoder may still hold a reference to the previous picture, so a fresh buffer is taken
      // instead of writing over the old one.
      av_frame_unref(scaled_.get());
      scaled_->format = enc->pix_fmt;
      scaled_->width = enc->width;
      scaled_->height = enc->height;
      if (av_frame_get_buffer(scaled_.get(), 0) < 0 || sws_scale_frame(scale_.get(), scaled_.get(), frame) < 0)
        return write_failed();
      picture = scaled_.get();
    }
    picture->pts = pts;
    // The decoder left the source's picture type here, and the encoder would take it as a demand
    // for that type.
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    last_pts_ = pts;
    return encode(picture);
  }

  std::int64_t shift_ = 0;  // encoder ticks
  // Kept across slots, so a slot's first frame must also come after the previous slot's last one.
  // The minimum lets a first frame at 0 through.
  std::int64_t last_pts_ = std::numeric_limits<std::int64_t>::min();
  std::unique_ptr<SwsContext, SwsFreer> scale_;
  Frame scaled_{av_frame_alloc()};
};

// Audio is counted in samples: each slot's track is taken from where it
// begins, placed at the slot's start and cut at its end; silence fills what a
// short track leaves before the next slot.
class AudioReencoder final : public TrackReencoder {
 public:
  AudioReencoder(AVFormatContext* out, CodecContext encoder, AVStream* stream)
      : TrackReencoder(out, std::move(encoder), stream),
        fifo_(av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, 4096)),
        frame_size_(encoder_->frame_size > 0 ? encoder_->frame_size : 1024) {}

  // The constructor cannot report a failed allocation, so create() asks this before handing the
  // object out.
  bool ready() const { return fifo_ && chunk_ && converted_; }

  // Only here may a frame shorter than frame_size_ be sent, because nothing follows it.
  Result<> finish() override {
    if (auto rest = encode_ready(true); !rest) return rest;
    return encode(nullptr);
  }

 private:
  Result<> slot_started() override {
    // Rounded from the sum, not added to a rounded start, so this end equals the start of a slot
    // that follows directly. Start 1,500,000 and length 2,000,000 give sample 168,000.
    slot_end_ = av_rescale(start_ + length_, kAudioRate, AV_TIME_BASE);
    resample_.reset();
    return pad_to(av_rescale(start_, kAudioRate, AV_TIME_BASE));
  }

  Result<> slot_ended() override {
    // Without a decoded frame there is no resampler and nothing to flush; the next slot's pad_to
    // fills the gap with silence.
    if (!resample_) return {};
    auto flushed = convert(nullptr, 0);
    resample_.reset();
    return flushed;
  }

  Result<> take(AVFrame* frame) override {
    AVCodecContext* enc = encoder_.get();
    // Made from the first frame, not in slot_started, because the frame itself tells the rate,
    // layout and format that the decoder really delivers.
    if (!resample_) {
      SwrContext* raw = nullptr;
      if (swr_alloc_set_opts2(&raw, &enc->ch_layout, enc->sample_fmt, kAudioRate, &frame->ch_layout,
                              static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0)
        return write_failed();
      resample_.reset(raw);
      if (swr_init(raw) < 0) return write_failed();
    }
    return convert(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
  }

  Result<> new_chunk(AVFrame* f, int samples) {
    av_frame_unref(f);
    f->nb_samples = samples;
    f->format = encoder_->sample_fmt;
    f->sample_rate = encoder_->sample_rate;
    if (av_channel_layout_copy(&f->ch_layout, &encoder_->ch_layout) < 0 || av_frame_get_buffer(f, 0) < 0)
      return write_failed();
    return {};
  }

  // With 2,500 samples waiting and a frame size of 1,024, two frames leave at pts 0 and 1,024 and
  // 452 samples stay until more arrive or `last` is true.
  Result<> encode_ready(bool last) {
    AVAudioFifo* fifo = fifo_.get();
    while (av_audio_fifo_size(fifo) >= frame_size_ || (last && av_audio_fifo_size(fifo) > 0)) {
      const int samples = std::min(av_audio_fifo_size(fifo), frame_size_);
      if (auto made = new_chunk(chunk_.get(), samples); !made) return made;
      if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(chunk_->data), samples) != samples) return write_failed();
      chunk_->pts = encoded_;
      encoded_ += samples;
      if (auto sent = encode(chunk_.get()); !sent) return sent;
    }
    return {};
  }

  // Sound and silence both enter the FIFO here, so queued_ minus encoded_ is what it still holds.
  // Writing to it elsewhere would shift the later slots.
  Result<> queue(std::uint8_t** data, int samples) {
    if (samples <= 0) return {};
    if (av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(data), samples) != samples) return write_failed();
    queued_ += samples;
    return encode_ready(false);
  }

  // If the track stopped at sample 70,000 and the slot starts at 72,000, this adds 1,024 and then
  // 976 silent samples. Nothing happens when the timeline is already there.
  Result<> pad_to(std::int64_t until) {
    while (queued_ < until) {
      const int samples = static_cast<int>(std::min<std::int64_t>(until - queued_, frame_size_));
      if (auto made = new_chunk(converted_.get(), samples); !made) return made;
      av_samples_set_silence(converted_->data, 0, samples, encoder_->ch_layout.nb_channels, encoder_->sample_fmt);
      if (auto queued = queue(converted_->data, samples); !queued) return queued;
    }
    return {};
  }

  Result<> convert(const std::uint8_t** data, int samples) {
    const int room = swr_get_out_samples(resample_.get(), samples);
    if (room < 0) return write_failed();
    if (room == 0) return {};
    if (auto made = new_chunk(converted_.get(), room); !made) return made;
    const int got = swr_convert(resample_.get(), converted_->data, room, data, samples);
    if (got < 0) return write_failed();
    // Cuts at the slot's end: with slot_end_ at 168,000, queued_ at 167,500 and 1,024 samples
    // converted, 500 are kept. Later buffers of the slot then keep 0.
    const auto kept = static_cast<int>(std::clamp<std::int64_t>(slot_end_ - queued_, 0, got));
    return queue(converted_->data, kept);
  }

  std::unique_ptr<AVAudioFifo, FifoFreer> fifo_;
  std::unique_ptr<SwrContext, SwrFreer> resample_;
  Frame chunk_{av_frame_alloc()};
  Frame converted_{av_frame_alloc()};
  const int frame_size_;
  std::int64_t queued_ = 0;   // samples put on the timeline so far
  std::int64_t encoded_ = 0;  // samples handed to the encoder
  std::int64_t slot_end_ = 0;
};

}  // namespace

TrackReencoder::TrackReencoder(AVFormatContext* out, CodecContext encoder, AVStream* stream)
    : out_(out), encoder_(std::move(encoder)), stream_(stream) {}

// The encoder opens before the stream is added, because the stream's parameters are read from it.
Result<std::unique_ptr<TrackReencoder>> TrackReencoder::create(const AVStream* first, AVFormatContext* out) {
  const AVMediaType type = first->codecpar->codec_type;
  if (type == AVMEDIA_TYPE_VIDEO) {
    auto encoder = video_encoder_like(first, out);
    if (!encoder) return std::unexpected(encoder.error());
    auto stream = add_stream(out, encoder->get());
    if (!stream) return std::unexpected(stream.error());
    if (auto kept = copy_display_matrix(first, *stream); !kept) return std::unexpected(kept.error());
    return std::make_unique<VideoReencoder>(out, std::move(*encoder), *stream);
  }
  if (type == AVMEDIA_TYPE_AUDIO) {
    auto encoder = canonical_audio_encoder(out);
    if (!encoder) return std::unexpected(encoder.error());
    auto stream = add_stream(out, encoder->get());
    if (!stream) return std::unexpected(stream.error());
    auto audio = std::make_unique<AudioReencoder>(out, std::move(*encoder), *stream);
    if (!audio->ready()) return write_failed();
    return audio;
  }
  return std::unexpected(E::parametersDiffer);
}

// Keeps `in` as a bare pointer that take() reads for its time base, so the segment's input must
// stay open until end_slot.
Result<> TrackReencoder::begin_slot(const AVStream* in, std::int64_t start, std::int64_t length) {
  if (!packet_ || !frame_) return write_failed();
  const AVCodec* codec = avcodec_find_decoder(in->codecpar->codec_id);
  if (codec == nullptr) return write_failed();
  CodecContext decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), in->codecpar) < 0) return write_failed();
  decoder->pkt_timebase = in->time_base;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return write_failed();
  decoder_ = std::move(decoder);
  in_ = in;
  start_ = start;
  length_ = length;
  return slot_started();
}

Result<> TrackReencoder::feed(const AVPacket* packet) {
  if (!decoder_) return {};
  // A packet the decoder refuses ends the track in this slot, like a damaged one.
  if (avcodec_send_packet(decoder_.get(), packet) < 0) {
    auto rest = end_slot();
    return rest;
  }
  return receive_frames();
}

// Does nothing when the slot has already ended, so it may follow a feed() that ended it early. The
// decoder goes even if draining fails.
Result<> TrackReencoder::end_slot() {
  if (!decoder_) return {};
  avcodec_send_packet(decoder_.get(), nullptr);
  auto drained = receive_frames();
  decoder_.reset();
  if (!drained) return drained;
  return slot_ended();
}

Result<> TrackReencoder::receive_frames() {
  for (;;) {
    const int r = avcodec_receive_frame(decoder_.get(), frame_.get());
    // A frame that does not decode is skipped; the decoder goes on with the next.
    if (r < 0) return {};
    Result<> taken = take(frame_.get());
    av_frame_unref(frame_.get());
    if (!taken) return taken;
  }
}

// EAGAIN means the encoder wants another frame, EOF that a flush is complete. The interleaved
// write takes over the packet's data and leaves packet_ blank for the next round.
Result<> TrackReencoder::encode(const AVFrame* frame) {
  if (avcodec_send_frame(encoder_.get(), frame) < 0) return write_failed();
  for (;;) {
    const int r = avcodec_receive_packet(encoder_.get(), packet_.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
    if (r < 0) return write_failed();
    // Set before the rescale, which converts the duration from encoder ticks together with the
    // timestamps.
    if (packet_->duration <= 0) packet_->duration = packet_duration_;
    av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    if (av_interleaved_write_frame(out_, packet_.get()) < 0) return write_failed();
  }
}

}  // namespace velmora::native::linux_platform::media
