#include "linux/media/av_caption_audio.h"
#include "linux/media/fd_avio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <optional>

#include "core/log.h"
#include "core/unique_fd.h"
#include "linux/media/av_handles.h"
#include "linux/media/av_stream_info.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace velmora::native::linux_platform::media {

using media_exports::CaptionAudioError;
using media_exports::kSpeechSampleRate;

namespace {

struct SwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
using Resampler = std::unique_ptr<SwrContext, SwrFree>;

struct OutputFree {
  void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};
using FormatOutput = std::unique_ptr<AVFormatContext, OutputFree>;

struct IoFree {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
using IoContext = std::unique_ptr<AVIOContext, IoFree>;

constexpr std::int64_t kToTheEnd = std::numeric_limits<std::int64_t>::max();

std::unexpected<CaptionAudioError> fails(CaptionAudioError e, std::string_view step) {
  core::log::line("caption-audio-failed", {{"step", std::string(step)}});
  return std::unexpected(e);
}

std::expected<FormatInput, CaptionAudioError> open_input(const std::string& path) {
  // The helper's standard error carries only its own single-line events.
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return fails(CaptionAudioError::openFailed, "open");
  FormatInput input(raw);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return fails(CaptionAudioError::openFailed, "streams");
  return input;
}

// Collects the resampled output of [from_ms, to_ms). The first decoded frame
// fixes where the output starts; later output is taken as contiguous.
class RangeCollector {
 public:
  RangeCollector(std::int64_t from_ms, std::int64_t to_ms) : from_ms_(from_ms), to_ms_(to_ms) {}

  void start_at(double seconds) {
    if (!first_seconds_) first_seconds_ = seconds;
  }
  bool past_end(double seconds) const { return to_ms_ != kToTheEnd && seconds * 1000.0 >= to_ms_; }

  void take(const std::int16_t* samples, int count) {
    for (int i = 0; i < count; ++i, ++produced_) {
      const double ms = (first_seconds_.value_or(0) + static_cast<double>(produced_) / kSpeechSampleRate) * 1000.0;
      if (ms >= from_ms_ && (to_ms_ == kToTheEnd || ms < to_ms_)) out_.push_back(samples[i]);
    }
  }

  std::vector<std::int16_t> result() && { return std::move(out_); }

 private:
  std::int64_t from_ms_;
  std::int64_t to_ms_;
  std::optional<double> first_seconds_;
  std::int64_t produced_ = 0;
  std::vector<std::int16_t> out_;
};

std::expected<void, CaptionAudioError> resample_into(SwrContext* swr, const AVFrame* frame, RangeCollector& out) {
  const int in_samples = frame ? frame->nb_samples : 0;
  const int capacity = swr_get_out_samples(swr, in_samples);
  if (capacity < 0) return fails(CaptionAudioError::decodeFailed, "resample");
  std::vector<std::int16_t> buffer(static_cast<std::size_t>(capacity) + 32);
  auto* target = reinterpret_cast<std::uint8_t*>(buffer.data());
  const int made = swr_convert(swr, &target, static_cast<int>(buffer.size()),
                               frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr, in_samples);
  if (made < 0) return fails(CaptionAudioError::decodeFailed, "resample");
  out.take(buffer.data(), made);
  return {};
}

// The audio of `track` between the two times, as 16 kHz mono 16-bit samples.
std::expected<std::vector<std::int16_t>, CaptionAudioError> decode_range(const std::string& path, std::size_t track,
                                                                         std::int64_t from_ms, std::int64_t to_ms) {
  auto input = open_input(path);
  if (!input) return std::unexpected(input.error());
  const std::optional<int> index = nth_audio_stream(input->get(), track);
  if (!index) return fails(CaptionAudioError::openFailed, "track");
  AVStream* stream = (*input)->streams[*index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return fails(CaptionAudioError::decodeFailed, "decoder");
  CodecContext decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0)
    return fails(CaptionAudioError::decodeFailed, "decoder");

  SwrContext* raw_swr = nullptr;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  if (swr_alloc_set_opts2(&raw_swr, &mono, AV_SAMPLE_FMT_S16, kSpeechSampleRate, &decoder->ch_layout,
                          decoder->sample_fmt, decoder->sample_rate, 0, nullptr) < 0)
    return fails(CaptionAudioError::decodeFailed, "resampler");
  const Resampler swr(raw_swr);
  if (swr_init(swr.get()) < 0) return fails(CaptionAudioError::decodeFailed, "resampler");

  if (from_ms > 0) {
    const std::int64_t target = av_rescale_q(from_ms, AVRational{1, 1000}, stream->time_base);
    if (av_seek_frame(input->get(), *index, target, AVSEEK_FLAG_BACKWARD) < 0)
      return fails(CaptionAudioError::decodeFailed, "seek");
  }

  RangeCollector collected(from_ms, to_ms);
  const Packet packet(av_packet_alloc());
  const Frame frame(av_frame_alloc());
  if (!packet || !frame) return fails(CaptionAudioError::decodeFailed, "alloc");
  bool reached_end = false;
  auto drain = [&]() -> std::expected<void, CaptionAudioError> {
    while (true) {
      const int got = avcodec_receive_frame(decoder.get(), frame.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return {};
      if (got < 0) return fails(CaptionAudioError::decodeFailed, "decode");
      const std::int64_t pts = frame->best_effort_timestamp;
      const double seconds = pts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(pts) * av_q2d(stream->time_base);
      if (collected.past_end(seconds)) reached_end = true;
      collected.start_at(seconds);
      if (!reached_end) {
        auto taken = resample_into(swr.get(), frame.get(), collected);
        if (!taken) return taken;
      }
      av_frame_unref(frame.get());
    }
  };
  while (!reached_end) {
    const int read = av_read_frame(input->get(), packet.get());
    if (read == AVERROR_EOF) break;
    if (read < 0) return fails(CaptionAudioError::decodeFailed, "read");
    if (packet->stream_index == *index) {
      const int sent = avcodec_send_packet(decoder.get(), packet.get());
      av_packet_unref(packet.get());
      if (sent < 0 && sent != AVERROR(EAGAIN)) return fails(CaptionAudioError::decodeFailed, "decode");
      auto drained = drain();
      if (!drained) return std::unexpected(drained.error());
    } else {
      av_packet_unref(packet.get());
    }
  }
  if (!reached_end) {
    avcodec_send_packet(decoder.get(), nullptr);
    auto drained = drain();
    if (!drained) return std::unexpected(drained.error());
  }
  auto flushed = resample_into(swr.get(), nullptr, collected);
  if (!flushed) return std::unexpected(flushed.error());
  return std::move(collected).result();
}

// Encodes the samples as mono AAC in an M4A container written through `fd`.
std::expected<void, CaptionAudioError> write_m4a(const std::vector<std::int16_t>& samples, int fd) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (codec == nullptr) return fails(CaptionAudioError::exportFailed, "encoder");
  CodecContext encoder(avcodec_alloc_context3(codec));
  if (!encoder) return fails(CaptionAudioError::exportFailed, "encoder");
  encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
  encoder->sample_rate = kSpeechSampleRate;
  encoder->ch_layout = AV_CHANNEL_LAYOUT_MONO;
  encoder->bit_rate = 96000;
  encoder->time_base = AVRational{1, kSpeechSampleRate};

  AVFormatContext* raw_out = nullptr;
  if (avformat_alloc_output_context2(&raw_out, nullptr, "ipod", nullptr) < 0)
    return fails(CaptionAudioError::exportFailed, "muxer");
  const FormatOutput out(raw_out);
  if (out->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0) return fails(CaptionAudioError::exportFailed, "encoder");
  AVStream* stream = avformat_new_stream(out.get(), nullptr);
  if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0)
    return fails(CaptionAudioError::exportFailed, "stream");
  stream->time_base = encoder->time_base;

  constexpr int kIoBufferSize = 64 * 1024;
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
  int descriptor = fd;
  IoContext io(avio_alloc_context(buffer, kIoBufferSize, 1, &descriptor, nullptr, write_to_fd, seek_fd));
  if (!io) {
    av_free(buffer);
    return fails(CaptionAudioError::exportFailed, "io");
  }
  out->pb = io.get();
  out->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_write_header(out.get(), nullptr) < 0) return fails(CaptionAudioError::exportFailed, "header");

  const Packet packet(av_packet_alloc());
  const Frame frame(av_frame_alloc());
  if (!packet || !frame) return fails(CaptionAudioError::exportFailed, "alloc");
  auto send = [&](const AVFrame* f) -> std::expected<void, CaptionAudioError> {
    if (avcodec_send_frame(encoder.get(), f) < 0) return fails(CaptionAudioError::exportFailed, "encode");
    while (true) {
      const int got = avcodec_receive_packet(encoder.get(), packet.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return {};
      if (got < 0) return fails(CaptionAudioError::exportFailed, "encode");
      av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(out.get(), packet.get()) < 0) return fails(CaptionAudioError::exportFailed, "write");
    }
  };
  const int frame_size = encoder->frame_size > 0 ? encoder->frame_size : 1024;
  for (std::size_t at = 0; at < samples.size(); at += static_cast<std::size_t>(frame_size)) {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(frame_size), samples.size() - at));
    frame->nb_samples = n;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = kSpeechSampleRate;
    if (av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
      return fails(CaptionAudioError::exportFailed, "alloc");
    auto* plane = reinterpret_cast<float*>(frame->data[0]);
    for (int i = 0; i < n; ++i) plane[i] = static_cast<float>(samples[at + static_cast<std::size_t>(i)]) / 32768.0f;
    frame->pts = static_cast<std::int64_t>(at);
    auto sent = send(frame.get());
    av_frame_unref(frame.get());
    if (!sent) return sent;
  }
  auto flushed = send(nullptr);
  if (!flushed) return flushed;
  if (av_write_trailer(out.get()) < 0) return fails(CaptionAudioError::exportFailed, "trailer");
  avio_flush(io.get());
  if (io->error < 0) return fails(CaptionAudioError::exportFailed, "write");
  return {};
}

}  // namespace

std::expected<std::size_t, CaptionAudioError> AvCaptionAudio::audio_track_count(const std::string& recording) const {
  auto input = open_input(recording);
  if (!input) return std::unexpected(input.error());
  std::size_t count = 0;
  for (unsigned i = 0; i < (*input)->nb_streams; ++i) {
    if ((*input)->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++count;
  }
  return count;
}

std::expected<void, CaptionAudioError> AvCaptionAudio::export_chunk(const std::string& recording, std::size_t track,
                                                                    std::int64_t from_ms, std::int64_t to_ms,
                                                                    const std::string& chunk) const {
  auto samples = decode_range(recording, track, from_ms, to_ms);
  if (!samples) return std::unexpected(CaptionAudioError::exportFailed);
  const core::UniqueFd fd(::open(chunk.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return fails(CaptionAudioError::exportFailed, "create");
  return write_m4a(*samples, fd.get());
}

std::expected<std::vector<std::int16_t>, CaptionAudioError> AvCaptionAudio::speech_samples(
    const std::string& chunk) const {
  return decode_range(chunk, 0, 0, kToTheEnd);
}

}  // namespace velmora::native::linux_platform::media
