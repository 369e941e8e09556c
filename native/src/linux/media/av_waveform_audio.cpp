#include "linux/media/av_waveform_audio.h"

#include <optional>
#include <vector>

#include "linux/media/av_handles.h"

extern "C" {
#include <libswresample/swresample.h>
}

namespace velmora::native::linux_platform::media {
namespace {

using protocol::AudioWaveformServiceError;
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
// result on. Each buffer is placed by the presentation time of the input it
// came from: its samples end where the input consumed so far ends, less what
// the resampler still holds back. So a gap in the track's timestamps stays a
// gap, and the resampler's own delay does not shift buffers.
class Reducer {
 public:
  Reducer(SwrContext* swr, const std::function<void(const WaveformBuffer&)>& sink) : swr_(swr), sink_(sink) {}

  // `frame_seconds`: the frame's presentation time, none when it carries none
  // (it then follows on from the frame before).
  bool feed(const AVFrame* frame, std::optional<double> frame_seconds) {
    const int in = frame ? frame->nb_samples : 0;
    if (frame != nullptr) {
      const double start = frame_seconds.value_or(input_end_);
      input_end_ = start + (frame->sample_rate > 0 ? static_cast<double>(in) / frame->sample_rate : 0.0);
    }
    const int capacity = swr_get_out_samples(swr_, in);
    if (capacity < 0) return false;
    buffer_.resize(static_cast<std::size_t>(capacity) + 32);
    auto* target = reinterpret_cast<std::uint8_t*>(buffer_.data());
    const int made = swr_convert(swr_, &target, static_cast<int>(buffer_.size()),
                                 frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr, in);
    if (made < 0) return false;
    if (made == 0) return true;
    const double held = static_cast<double>(swr_get_delay(swr_, kSampleRate)) / kSampleRate;
    const double length = static_cast<double>(made) / kSampleRate;
    sink_(WaveformBuffer{input_end_ - held - length, length,
                         std::span<const float>(buffer_.data(), static_cast<std::size_t>(made))});
    return true;
  }

  bool flush() { return feed(nullptr, std::nullopt); }

 private:
  SwrContext* swr_;
  const std::function<void(const WaveformBuffer&)>& sink_;
  double input_end_ = 0;  // seconds: the end of the input handed to the resampler so far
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
      const std::optional<double> seconds =
          pts == AV_NOPTS_VALUE ? std::nullopt
                                : std::optional((static_cast<double>(pts) - origin) * av_q2d(stream->time_base));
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
    // A packet the decoder refuses (AVERROR_INVALIDDATA included) is a track
    // that cannot be read whole: a waveform with a hole in it would be wrong.
    if (sent < 0) return failed();
    if (ours && !drain()) return failed();
  }
  if (avcodec_send_packet(decoder.get(), nullptr) < 0 || !drain() || !reducer.flush()) return failed();
  return {};
}

}  // namespace velmora::native::linux_platform::media
