/*
 * Mixes one or more audio tracks of a recording into a single AAC stream of the output file.
 * open() creates an AvClipAudio for each source, sets up the encoder and makes every source
 * deliver in the encoder's rate and layout. produce_until() then encodes whole frames up to a
 * given time, and finish() encodes the remainder and flushes. Both go through encode(), which sums
 * one block from each source, and drain_encoder(), which passes on the packets. encoded_ is the
 * common position in samples, and the first source sets the sample rate and total length.
 */
#include "linux/media/av_edit_audio.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace velmora::native::linux_platform::media {
namespace {

using protocol::NativeFailure;
using protocol::NativeResult;
using protocol::VideoEditExportError;

std::unexpected<NativeFailure> failed(VideoEditExportError e = VideoEditExportError::exportFailed) {
  return std::unexpected(NativeFailure{e});
}

}  // namespace

NativeResult<std::unique_ptr<AvEditAudioTrack>> AvEditAudioTrack::open(const std::string& path,
                                                                       std::vector<AudioTrackSource> sources,
                                                                       AvMp4Output& output) {
  av_log_set_level(AV_LOG_QUIET);
  // The first source is used without a check from here on, so there must be at least one.
  if (sources.empty()) return failed();
  std::unique_ptr<AvEditAudioTrack> track(new AvEditAudioTrack);
  track->output_ = &output;
  for (auto& source : sources) {
    auto opened = AvClipAudio::open(path, source.track_index, std::move(source.clips));
    if (!opened) return std::unexpected(opened.error());
    track->sources_.push_back(std::move(*opened));
  }
  // A mono microphone beside stereo system audio is heard on both sides.
  const AvClipAudio* widest = track->sources_.front().get();
  // The strict comparison keeps the earlier source on a tie. Mono beside stereo gives a stereo
  // encoder, and the mono source is converted in its own filter graph.
  for (const auto& source : track->sources_)
    if (source->source_layout().nb_channels > widest->source_layout().nb_channels) widest = source.get();

  // Asked for by name to get FFmpeg's own encoder, which takes planar float and whose clip
  // avoidance encode() counts on.
  const AVCodec* aac = avcodec_find_encoder_by_name("aac");
  if (aac == nullptr) return failed();
  track->encoder_.reset(avcodec_alloc_context3(aac));
  if (!track->encoder_) return failed();
  AVCodecContext* enc = track->encoder_.get();
  enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
  enc->sample_rate = track->sources_.front()->source_sample_rate();
  if (av_channel_layout_copy(&enc->ch_layout, &widest->source_layout()) < 0) return failed();
  enc->bit_rate = EditEncoding::kAudioBitRate;
  // One tick is one sample, so encoded_ can serve directly as the pts.
  enc->time_base = AVRational{1, enc->sample_rate};
  // Such containers keep the codec setup in their header instead of in the packets; the flag has
  // to be set before the encoder is opened.
  if ((output.format()->oformat->flags & AVFMT_GLOBALHEADER) != 0) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(enc, aac, nullptr) < 0) return failed();
  for (auto& source : track->sources_)
    if (auto set = source->deliver_as(enc->sample_rate, enc->ch_layout); !set) return std::unexpected(set.error());

  track->out_stream_ = avformat_new_stream(output.format(), nullptr);
  // Copied after avcodec_open2, since opening is what fills in the encoder's extradata.
  if (track->out_stream_ == nullptr || avcodec_parameters_from_context(track->out_stream_->codecpar, enc) < 0)
    return failed();
  track->out_stream_->time_base = enc->time_base;
  track->out_stream_->disposition = AV_DISPOSITION_DEFAULT;
  if (!track->packet_) return failed();
  return track;
}

AvEditAudioTrack::~AvEditAudioTrack() = default;

// Rounds as AvClipAudio does, so a time maps to the same sample in both.
std::int64_t AvEditAudioTrack::samples_at(std::int64_t ms) const {
  return av_rescale_rnd(ms, encoder_->sample_rate, 1000, AV_ROUND_NEAR_INF);
}

std::int64_t AvEditAudioTrack::end_ms() const { return sources_.front()->end_ms(); }

// Needs `samples` from every source and checks them all before taking from one; a source that runs
// short is an error, not silence.
NativeResult<void> AvEditAudioTrack::encode(int samples) {
  for (auto& source : sources_) {
    auto ready = source->ready(samples);
    if (!ready) return std::unexpected(ready.error());
    if (*ready < samples) return failed();
  }
  Frame frame(av_frame_alloc());
  if (!frame) return failed();
  frame->nb_samples = samples;
  frame->format = AV_SAMPLE_FMT_FLTP;
  frame->sample_rate = encoder_->sample_rate;
  // The buffer is sized from the sample count, format and layout, so those are set first.
  if (av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
    return failed();
  // The first source is read straight into the frame, and the others are added on top.
  if (auto taken = sources_.front()->take(reinterpret_cast<void* const*>(frame->extended_data), samples); !taken)
    return taken;
  // The mix is the plain sum of the roles, as each plays at its clip's gain.
  // In float the sum may pass full scale without wrapping; FFmpeg's AAC
  // encoder then lowers the gain of those windows (its clip avoidance), so the
  // decoded stream stays within full scale. Clamping the sum here instead
  // would square the waves off, and the codec's ringing around those edges
  // decodes well past full scale.
  const int channels = encoder_->ch_layout.nb_channels;
  const std::size_t count = static_cast<std::size_t>(samples);
  scratch_.resize(count * static_cast<std::size_t>(channels));
  std::vector<void*> planes(static_cast<std::size_t>(channels));
  // Channels lie one after another in scratch_: for 1024 stereo samples it holds 2048 floats, and
  // the second channel starts at 1024.
  for (int c = 0; c < channels; ++c) planes[static_cast<std::size_t>(c)] = scratch_.data() + count * c;
  for (std::size_t s = 1; s < sources_.size(); ++s) {
    if (auto taken = sources_[s]->take(planes.data(), samples); !taken) return taken;
    for (int c = 0; c < channels; ++c) {
      auto* out = reinterpret_cast<float*>(frame->extended_data[c]);
      const float* in = scratch_.data() + count * c;
      for (std::size_t i = 0; i < count; ++i) out[i] += in[i];
    }
  }
  frame->pts = encoded_;
  encoded_ += samples;
  if (avcodec_send_frame(encoder_.get(), frame.get()) < 0) return failed();
  return drain_encoder();
}

NativeResult<void> AvEditAudioTrack::drain_encoder() {
  while (true) {
    const int r = avcodec_receive_packet(encoder_.get(), packet_.get());
    // Neither is a failure: the encoder wants more input, or it has been flushed and is empty.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
    if (r < 0) return failed();
    // The muxer may change the stream's time base when it writes the header, so the two can
    // differ.
    av_packet_rescale_ts(packet_.get(), encoder_->time_base, out_stream_->time_base);
    packet_->stream_index = out_stream_->index;
    auto written = sink_ ? sink_(packet_.get()) : output_->write(packet_.get());
    // Released before the result is checked, so a failed write does not keep the packet.
    av_packet_unref(packet_.get());
    if (!written) return written;
  }
}

NativeResult<void> AvEditAudioTrack::produce_until(std::int64_t output_ms) {
  const int frame_size = encoder_->frame_size;
  const std::int64_t target = std::min(samples_at(output_ms), sources_.front()->total_samples());
  // Only full frames are encoded here: at 48000 Hz with 1024-sample frames, 100 ms is 4800
  // samples, so four frames go out and 704 samples wait for a later call. A time already passed
  // encodes nothing.
  while (encoded_ + frame_size <= target) {
    if (auto done = encode(frame_size); !done) return done;
  }
  return {};
}

NativeResult<void> AvEditAudioTrack::finish() {
  const std::int64_t total = sources_.front()->total_samples();
  while (encoded_ < total) {
    // Just the last frame may be short: a total of 48000 leaves 896 samples after 46 frames of
    // 1024.
    const int n = static_cast<int>(std::min<std::int64_t>(encoder_->frame_size, total - encoded_));
    if (auto done = encode(n); !done) return done;
  }
  // The null frame starts the flush, after which the encoder accepts no more audio, so this comes
  // last.
  if (avcodec_send_frame(encoder_.get(), nullptr) < 0) return failed();
  return drain_encoder();
}

}  // namespace velmora::native::linux_platform::media
