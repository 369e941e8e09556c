#include "linux/media/av_waveform_audio.h"

#include <vector>

#include "linux/media/av_handles.h"

extern "C" {
#include <libswresample/swresample.h>
}

namespace velmora::native::linux_platform::media {
namespace {

using media_exports::AudioWaveformServiceError;
using media_exports::WaveformBuffer;

constexpr int kSampleRate = 48'000;

struct SwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
using Resampler = std::unique_ptr<SwrContext, SwrFree>;

std::unexpected<AudioWaveformServiceError> failed() {
  return std::unexpected(AudioWaveformServiceError::readerFailed);
}

// Resamples one frame (or the resampler's tail, for none) and hands the
// result on. The output clock starts at the first frame's time and then
// counts samples, so the resampler's own delay does not shift buffers.
class Reducer {
 public:
  Reducer(SwrContext* swr, const std::function<void(const WaveformBuffer&)>& sink) : swr_(swr), sink_(sink) {}

  bool feed(const AVFrame* frame, double frame_seconds) {
    if (!started_) {
      started_ = true;
      start_ = frame_seconds;
    }
    const int in = frame ? frame->nb_samples : 0;
    const int capacity = swr_get_out_samples(swr_, in);
    if (capacity < 0) return false;
    buffer_.resize(static_cast<std::size_t>(capacity) + 32);
    auto* target = reinterpret_cast<std::uint8_t*>(buffer_.data());
    const int made = swr_convert(swr_, &target, static_cast<int>(buffer_.size()),
                                 frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr, in);
    if (made < 0) return false;
    if (made == 0) return true;
    const double start = start_ + static_cast<double>(produced_) / kSampleRate;
    produced_ += made;
    sink_(WaveformBuffer{start, static_cast<double>(made) / kSampleRate,
                         std::span<const float>(buffer_.data(), static_cast<std::size_t>(made))});
    return true;
  }

  bool flush() { return !started_ || feed(nullptr, start_); }

 private:
  SwrContext* swr_;
  const std::function<void(const WaveformBuffer&)>& sink_;
  bool started_ = false;
  double start_ = 0;
  std::int64_t produced_ = 0;
  std::vector<float> buffer_;
};

}  // namespace

std::expected<void, AudioWaveformServiceError> AvWaveformAudio::read_track(
    const std::string& path, std::size_t audio_track, const std::function<void(const WaveformBuffer&)>& sink) const {
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return failed();
  const FormatInput input(raw);
  AVStream* stream = nullptr;
  std::size_t seen = 0;
  for (unsigned i = 0; i < input->nb_streams && stream == nullptr; ++i)
    if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && seen++ == audio_track)
      stream = input->streams[i];
  if (stream == nullptr) return failed();
  // The demuxer then skips the other streams' packets, and probing decodes
  // nothing of the video.
  for (unsigned i = 0; i < input->nb_streams; ++i)
    if (input->streams[i] != stream) input->streams[i]->discard = AVDISCARD_ALL;
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return failed();
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return failed();
  const CodecContext decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0)
    return failed();

  SwrContext* raw_swr = nullptr;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  if (swr_alloc_set_opts2(&raw_swr, &mono, AV_SAMPLE_FMT_FLT, kSampleRate, &decoder->ch_layout, decoder->sample_fmt,
                          decoder->sample_rate, 0, nullptr) < 0)
    return failed();
  const Resampler swr(raw_swr);
  if (swr_init(swr.get()) < 0) return failed();

  Reducer reducer(swr.get(), sink);
  const double origin = stream->start_time == AV_NOPTS_VALUE ? 0 : static_cast<double>(stream->start_time);
  const Packet packet(av_packet_alloc());
  const Frame frame(av_frame_alloc());
  if (!packet || !frame) return failed();
  const auto drain = [&]() -> bool {
    for (;;) {
      const int got = avcodec_receive_frame(decoder.get(), frame.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) return false;
      const std::int64_t pts = frame->best_effort_timestamp;
      const double seconds =
          pts == AV_NOPTS_VALUE ? 0.0 : (static_cast<double>(pts) - origin) * av_q2d(stream->time_base);
      const bool fed = reducer.feed(frame.get(), seconds);
      av_frame_unref(frame.get());
      if (!fed) return false;
    }
  };
  for (;;) {
    const int read = av_read_frame(input.get(), packet.get());
    if (read == AVERROR_EOF) break;
    if (read < 0) return failed();
    const bool ours = packet->stream_index == stream->index;
    const int sent = ours ? avcodec_send_packet(decoder.get(), packet.get()) : 0;
    av_packet_unref(packet.get());
    if (sent < 0 && sent != AVERROR_INVALIDDATA) return failed();
    if (ours && !drain()) return failed();
  }
  if (avcodec_send_packet(decoder.get(), nullptr) < 0 || !drain() || !reducer.flush()) return failed();
  return {};
}

}  // namespace velmora::native::linux_platform::media
