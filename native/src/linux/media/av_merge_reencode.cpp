#include "linux/media/av_merge_reencode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "linux/media/av_handles.h"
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

using native::media::StreamKind;
using recording::JoinContainer;
using recording::JoinSlot;
using recording::MergeMediaError;

namespace {

using E = MergeMediaError;
template <class T = void>
using Result = std::expected<T, E>;

std::unexpected<E> write_failed() { return std::unexpected(E::writeFailed); }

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

// One segment's picked track, opened for decoding.
struct SlotInput {
  FormatInput input;
  AVStream* stream = nullptr;
  CodecContext decoder;
  std::int64_t length = 0;  // microseconds: the slot is as long as its file
};

Result<SlotInput> open_slot(const JoinSlot& slot) {
  if (slot.picks.size() != 1) return std::unexpected(E::missingTrack);
  const auto& pick = slot.picks.front();
  auto input = open_merge_input(pick.path);
  if (!input) return std::unexpected(input.error());
  const int index = find_stream(input->get(), pick.kind, pick.index);
  if (index < 0) return std::unexpected(E::missingTrack);
  const auto length = longest_end_micros(input->get());
  if (!length || *length <= 0) return std::unexpected(E::emptySlot);
  for (unsigned i = 0; i < (*input)->nb_streams; ++i)
    if (static_cast<int>(i) != index) (*input)->streams[i]->discard = AVDISCARD_ALL;
  AVStream* stream = (*input)->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return write_failed();
  CodecContext decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) return write_failed();
  decoder->pkt_timebase = stream->time_base;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return write_failed();
  return SlotInput{std::move(*input), stream, std::move(decoder), *length};
}

// Hands every decoded frame of the slot's track to `take`. A read error is a
// file cut short by a killed writer, and a damaged packet ends the track:
// what came before either stands.
template <class Take>
Result<> decode_all(SlotInput& in, Take&& take) {
  Packet packet(av_packet_alloc());
  Frame frame(av_frame_alloc());
  if (!packet || !frame) return write_failed();
  auto receive = [&]() -> Result<> {
    for (;;) {
      const int r = avcodec_receive_frame(in.decoder.get(), frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
      if (r < 0) return {};
      Result<> taken = take(frame.get());
      av_frame_unref(frame.get());
      if (!taken) return taken;
    }
  };
  while (av_read_frame(in.input.get(), packet.get()) >= 0) {
    if (packet->stream_index != in.stream->index) {
      av_packet_unref(packet.get());
      continue;
    }
    const bool damaged = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
    const int sent = damaged ? -1 : avcodec_send_packet(in.decoder.get(), packet.get());
    av_packet_unref(packet.get());
    if (sent < 0) break;
    if (auto taken = receive(); !taken) return taken;
  }
  avcodec_send_packet(in.decoder.get(), nullptr);
  return receive();
}

// Every packet the encoder has ready, into the output stream.
Result<> drain(AVCodecContext* encoder, AVStream* stream, AVFormatContext* out, AVPacket* packet) {
  for (;;) {
    const int r = avcodec_receive_packet(encoder, packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
    if (r < 0) return write_failed();
    av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (av_interleaved_write_frame(out, packet) < 0) return write_failed();
  }
}

Result<CodecContext> video_encoder_like(const AVStream* first, const AVFormatContext* out) {
  const AVCodecParameters* p = first->codecpar;
  const bool hevc = p->codec_id == AV_CODEC_ID_HEVC;
  if (!hevc && p->codec_id != AV_CODEC_ID_H264) return write_failed();
  const AVCodec* codec = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
  if (codec == nullptr) return write_failed();
  CodecContext context(avcodec_alloc_context3(codec));
  if (!context) return write_failed();
  context->width = p->width;
  context->height = p->height;
  context->pix_fmt = p->format >= 0 ? static_cast<AVPixelFormat>(p->format) : AV_PIX_FMT_YUV420P;
  context->time_base = first->time_base;
  const AVRational rate = first->avg_frame_rate.num > 0 ? first->avg_frame_rate : first->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) context->framerate = rate;
  if (p->sample_aspect_ratio.num > 0) context->sample_aspect_ratio = p->sample_aspect_ratio;
  context->color_range = p->color_range;
  context->color_primaries = p->color_primaries;
  context->color_trc = p->color_trc;
  context->colorspace = p->color_space;
  context->max_b_frames = 0;  // like the recorder's segments
  if (hevc) context->codec_tag = MKTAG('h', 'v', 'c', '1');
  if ((out->oformat->flags & AVFMT_GLOBALHEADER) != 0) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "preset", hevc ? kX265Preset : kX264Preset, 0);
  av_dict_set_int(&options, "crf", kCrf, 0);
  if (hevc) av_dict_set(&options, "x265-params", "log-level=none", 0);
  const int opened = avcodec_open2(context.get(), codec, &options);
  av_dict_free(&options);
  if (opened < 0) return write_failed();
  return context;
}

Result<> reencode_video(const std::vector<JoinSlot>& slots, AVFormatContext* out) {
  auto first = open_slot(slots.front());
  if (!first) return std::unexpected(first.error());
  auto encoder = video_encoder_like(first->stream, out);
  if (!encoder) return std::unexpected(encoder.error());
  AVCodecContext* enc = encoder->get();
  AVStream* stream = avformat_new_stream(out, nullptr);
  if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, enc) < 0) return write_failed();
  stream->time_base = enc->time_base;
  std::size_t size = 0;
  if (const std::uint8_t* matrix = av_stream_get_side_data(first->stream, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
    std::uint8_t* copy = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, size);
    if (copy == nullptr) return write_failed();
    std::memcpy(copy, matrix, size);
  }
  if (avformat_write_header(out, nullptr) < 0) return write_failed();

  Packet packet(av_packet_alloc());
  Frame scaled(av_frame_alloc());
  if (!packet || !scaled) return write_failed();
  std::unique_ptr<SwsContext, SwsFreer> scale;
  std::int64_t cursor = 0;  // microseconds
  std::int64_t last_pts = std::numeric_limits<std::int64_t>::min();
  for (std::size_t i = 0; i < slots.size(); ++i) {
    auto opened = i == 0 ? std::move(first) : open_slot(slots[i]);
    if (!opened) return std::unexpected(opened.error());
    SlotInput& in = *opened;
    const std::int64_t shift = av_rescale_q(cursor, kMicros, enc->time_base);
    auto take = [&](AVFrame* frame) -> Result<> {
      const std::int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
      if (ts == AV_NOPTS_VALUE) return {};
      // Video counts from the segment's own zero and is cut to its slot.
      const std::int64_t at = av_rescale_q(ts, in.stream->time_base, kMicros);
      if (at < 0 || at >= in.length) return {};
      const std::int64_t pts = av_rescale_q(ts, in.stream->time_base, enc->time_base) + shift;
      if (pts <= last_pts) return {};  // two frames on one tick of the output clock
      AVFrame* picture = frame;
      if (frame->width != enc->width || frame->height != enc->height || frame->format != enc->pix_fmt) {
        scale.reset(sws_getCachedContext(scale.release(), frame->width, frame->height,
                                         static_cast<AVPixelFormat>(frame->format), enc->width, enc->height,
                                         enc->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!scale) return write_failed();
        av_frame_unref(scaled.get());
        scaled->format = enc->pix_fmt;
        scaled->width = enc->width;
        scaled->height = enc->height;
        if (av_frame_get_buffer(scaled.get(), 0) < 0 || sws_scale_frame(scale.get(), scaled.get(), frame) < 0)
          return write_failed();
        picture = scaled.get();
      }
      picture->pts = pts;
      picture->pict_type = AV_PICTURE_TYPE_NONE;
      last_pts = pts;
      if (avcodec_send_frame(enc, picture) < 0) return write_failed();
      return drain(enc, stream, out, packet.get());
    };
    if (auto decoded = decode_all(in, take); !decoded) return decoded;
    cursor += in.length;
  }
  if (avcodec_send_frame(enc, nullptr) < 0) return write_failed();
  return drain(enc, stream, out, packet.get());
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

Result<> reencode_audio(const std::vector<JoinSlot>& slots, AVFormatContext* out) {
  auto encoder = canonical_audio_encoder(out);
  if (!encoder) return std::unexpected(encoder.error());
  AVCodecContext* enc = encoder->get();
  AVStream* stream = avformat_new_stream(out, nullptr);
  if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, enc) < 0) return write_failed();
  stream->time_base = enc->time_base;
  if (avformat_write_header(out, nullptr) < 0) return write_failed();

  Packet packet(av_packet_alloc());
  Frame chunk(av_frame_alloc());
  std::unique_ptr<AVAudioFifo, FifoFreer> fifo(av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 4096));
  if (!packet || !chunk || !fifo) return write_failed();
  const int frame_size = enc->frame_size > 0 ? enc->frame_size : 1024;
  std::int64_t queued = 0;   // samples put on the timeline so far
  std::int64_t encoded = 0;  // samples handed to the encoder

  auto new_chunk = [&](int samples) -> Result<> {
    av_frame_unref(chunk.get());
    chunk->nb_samples = samples;
    chunk->format = enc->sample_fmt;
    chunk->sample_rate = enc->sample_rate;
    if (av_channel_layout_copy(&chunk->ch_layout, &enc->ch_layout) < 0 || av_frame_get_buffer(chunk.get(), 0) < 0)
      return write_failed();
    return {};
  };
  auto encode_ready = [&](bool last) -> Result<> {
    while (av_audio_fifo_size(fifo.get()) >= frame_size || (last && av_audio_fifo_size(fifo.get()) > 0)) {
      const int samples = std::min(av_audio_fifo_size(fifo.get()), frame_size);
      if (auto made = new_chunk(samples); !made) return made;
      if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(chunk->data), samples) != samples)
        return write_failed();
      chunk->pts = encoded;
      encoded += samples;
      if (avcodec_send_frame(enc, chunk.get()) < 0) return write_failed();
      if (auto drained = drain(enc, stream, out, packet.get()); !drained) return drained;
    }
    return {};
  };
  auto queue = [&](std::uint8_t** data, int samples) -> Result<> {
    if (samples <= 0) return {};
    if (av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(data), samples) != samples) return write_failed();
    queued += samples;
    return encode_ready(false);
  };
  // Silence fills what a short track leaves of its slot before the next one.
  auto pad_to = [&](std::int64_t until) -> Result<> {
    while (queued < until) {
      const int samples = static_cast<int>(std::min<std::int64_t>(until - queued, frame_size));
      if (auto made = new_chunk(samples); !made) return made;
      av_samples_set_silence(chunk->data, 0, samples, enc->ch_layout.nb_channels, enc->sample_fmt);
      if (auto queued_ok = queue(chunk->data, samples); !queued_ok) return queued_ok;
    }
    return {};
  };

  std::int64_t cursor = 0;  // microseconds
  Frame converted(av_frame_alloc());
  if (!converted) return write_failed();
  for (const JoinSlot& slot : slots) {
    auto opened = open_slot(slot);
    if (!opened) return std::unexpected(opened.error());
    SlotInput& in = *opened;
    const std::int64_t slot_start = av_rescale(cursor, kAudioRate, AV_TIME_BASE);
    const std::int64_t slot_end = av_rescale(cursor + in.length, kAudioRate, AV_TIME_BASE);
    if (auto padded = pad_to(slot_start); !padded) return padded;
    std::unique_ptr<SwrContext, SwrFreer> resample;
    // Audio is taken from where its own track begins, placed at the slot's
    // start and cut at its end.
    auto convert = [&](const std::uint8_t** data, int samples) -> Result<> {
      const int room = swr_get_out_samples(resample.get(), samples);
      if (room < 0) return write_failed();
      if (room == 0) return {};
      av_frame_unref(converted.get());
      converted->nb_samples = room;
      converted->format = enc->sample_fmt;
      if (av_channel_layout_copy(&converted->ch_layout, &enc->ch_layout) < 0 ||
          av_frame_get_buffer(converted.get(), 0) < 0)
        return write_failed();
      const int got = swr_convert(resample.get(), converted->data, room, data, samples);
      if (got < 0) return write_failed();
      const auto kept = static_cast<int>(std::clamp<std::int64_t>(slot_end - queued, 0, got));
      return queue(converted->data, kept);
    };
    auto take = [&](AVFrame* frame) -> Result<> {
      if (!resample) {
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2(&raw, &enc->ch_layout, enc->sample_fmt, kAudioRate, &frame->ch_layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0)
          return write_failed();
        resample.reset(raw);
        if (swr_init(raw) < 0) return write_failed();
      }
      return convert(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    };
    if (auto decoded = decode_all(in, take); !decoded) return decoded;
    if (resample) {
      if (auto flushed = convert(nullptr, 0); !flushed) return flushed;
    }
    cursor += in.length;
  }
  if (auto rest = encode_ready(true); !rest) return rest;
  if (avcodec_send_frame(enc, nullptr) < 0) return write_failed();
  return drain(enc, stream, out, packet.get());
}

}  // namespace

Result<> reencode_join(const std::vector<JoinSlot>& slots, JoinContainer container, int fd) {
  if (slots.empty() || slots.front().picks.size() != 1) return std::unexpected(E::missingTrack);
  auto output = MergeOutput::create(container, fd);
  if (!output) return std::unexpected(output.error());
  const StreamKind kind = slots.front().picks.front().kind;
  Result<> written = kind == StreamKind::video   ? reencode_video(slots, (*output)->format())
                     : kind == StreamKind::audio ? reencode_audio(slots, (*output)->format())
                                                 : Result<>(std::unexpected(E::missingTrack));
  if (!written) return written;
  return (*output)->finish();
}

}  // namespace velmora::native::linux_platform::media
