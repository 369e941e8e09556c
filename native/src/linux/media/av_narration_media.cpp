/*
 * Decodes an audio track of a recording to interleaved floats, encodes a work file of samples as
 * AAC in an MP4, and copies a video stream and finished audio tracks into one MP4 without encoding
 * them again. Decoding is pulled by the caller, one buffer per next() on an AvTrackSource, while
 * encode_aac and assemble run to completion in one call. Both write through ExclusiveOutput, which
 * owns the descriptor and AVIO context that the muxer borrows. Their order is fixed: header,
 * packets, trailer, then finish(), which reports whether the bytes were written.
 */
#include "linux/media/av_narration_media.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/log.h"
#include "core/try.h"
#include "core/unique_fd.h"
#include "linux/media/av_handles.h"
#include "linux/sndfile_work_files.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace velmora::native::linux_platform::media {

using protocol::NativeFailure;
using protocol::NativeResult;
using media_exports::DecodedAudioBuffer;
using media_exports::DecodedAudioSource;
using protocol::NarrationAudioError;
using media_exports::NarrationSampleReader;
using media_exports::NarrationSampleWriter;
using protocol::VideoEditExportError;

namespace {

constexpr int kRate = static_cast<int>(media_exports::kNarrationSampleRate);

// A code of 0 means there is no FFmpeg error to translate, so the log line carries the call's name
// alone. E may be any error type that a NativeFailure can be built from.
template <class E>
std::unexpected<NativeFailure> fail(E error, const char* call, int code = 0) {
  if (code != 0) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, reason, sizeof reason);
    core::log::line("narration-media-failed", {{"call", call}, {"error", reason}});
  } else {
    core::log::line("narration-media-failed", {{"call", call}});
  }
  return std::unexpected(NativeFailure{error});
}

struct ResamplerFreer {
  void operator()(SwrContext* c) const { swr_free(&c); }
};
using Resampler = std::unique_ptr<SwrContext, ResamplerFreer>;

// Frees the muxer context and its streams but not its pb, which stays with the ExclusiveOutput
// that made it.
struct OutputCloser {
  void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};
using FormatOutput = std::unique_ptr<AVFormatContext, OutputCloser>;

// The log level is set for the whole process, not for this input. On failure avformat_open_input
// frees the context itself, so `raw` needs no cleanup.
FormatInput open_input(const std::string& path) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  return FormatInput(raw);
}

// The index of the n-th stream of a kind, or -1.
int nth_stream(const AVFormatContext* input, AVMediaType type, std::int64_t n) {
  // A negative n would count further away from 0 and never match, so it is turned away before the
  // search.
  if (n < 0) return -1;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    if (input->streams[i]->codecpar->codec_type != type) continue;
    if (n-- == 0) return static_cast<int>(i);
  }
  return -1;
}

// Three flags mark the way to the end and are not reset: input_ended_ once the file has no more
// packets, decoder_ended_ once the decoder has given its last frame, and drained_ once the
// resampler's tail has been asked for.
class AvTrackSource final : public DecodedAudioSource {
 public:
  // The time base is read through the input_ member, not the moved-from parameter; this works
  // because input_ is declared, and so initialised, before time_base_.
  AvTrackSource(FormatInput input, CodecContext decoder, Resampler resampler, int stream, int channels)
      : input_(std::move(input)),
        decoder_(std::move(decoder)),
        resampler_(std::move(resampler)),
        stream_(stream),
        channels_(channels),
        time_base_(input_->streams[stream]->time_base),
        packet_(av_packet_alloc()),
        frame_(av_frame_alloc()) {}

  // A constructor cannot return a failure, so open_audio_track checks this before it hands the
  // source out.
  bool allocated() const { return packet_ && frame_; }
  int channels() const override { return channels_; }

  // Asks the decoder first and reads a packet only when it has no frame ready. Buffers that come
  // out empty, as when the resampler keeps its first input back, are skipped, so the caller gets
  // samples, an error or the empty optional that marks the end. Calls after the end return that
  // empty optional again.
  NativeResult<std::optional<DecodedAudioBuffer>> next() override {
    while (!decoder_ended_) {
      const int received = avcodec_receive_frame(decoder_.get(), frame_.get());
      if (received == 0) {
        auto buffer = convert(frame_.get());
        av_frame_unref(frame_.get());
        if (!buffer) return std::unexpected(buffer.error());
        if (!buffer->samples.empty()) return buffer;
        continue;
      }
      if (received == AVERROR_EOF) {
        decoder_ended_ = true;
        break;
      }
      // EAGAIN is a request for another packet, which can be met only while the input lasts. After
      // its end the same answer is an error; feeding again would get nowhere.
      if (received != AVERROR(EAGAIN) || input_ended_) {
        return fail(VideoEditExportError::invalidMedia, "avcodec_receive_frame", received);
      }
      VELMORA_TRY_VOID(feed());
    }
    if (!drained_) {
      // Set before the attempt, so a tail that fails or is empty is not asked for a second time.
      drained_ = true;
      auto tail = convert(nullptr);
      if (!tail) return std::unexpected(tail.error());
      if (!tail->samples.empty()) return tail;
    }
    return std::optional<DecodedAudioBuffer>{};
  }

 private:
  // Gives the decoder one packet of our stream, passing over those of other streams, or the end
  // mark when the file is finished.
  NativeResult<void> feed() {
    while (true) {
      const int read = av_read_frame(input_.get(), packet_.get());
      if (read == AVERROR_EOF) {
        input_ended_ = true;
        // A null packet starts the decoder's drain: it hands out the frames it still holds and
        // then answers EOF.
        avcodec_send_packet(decoder_.get(), nullptr);
        return {};
      }
      if (read < 0) return fail(VideoEditExportError::invalidMedia, "av_read_frame", read);
      if (packet_->stream_index != stream_) {
        av_packet_unref(packet_.get());
        continue;
      }
      const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
      // The decoder keeps its own reference, so ours is dropped before the result is looked at and
      // no path leaves the packet filled.
      av_packet_unref(packet_.get());
      if (sent < 0) return fail(VideoEditExportError::invalidMedia, "avcodec_send_packet", sent);
      return {};
    }
  }

  // A decoded frame (or, with none, what the resampler still holds) as 48 kHz
  // interleaved floats. The resampler's buffered input comes out first, so the
  // buffer starts that much before the frame.
  NativeResult<DecodedAudioBuffer> convert(const AVFrame* frame) {
    DecodedAudioBuffer out;
    const int in_samples = frame ? frame->nb_samples : 0;
    // Has to be measured before swr_convert, which changes the delay. With 480 samples held at
    // 48,000 Hz, a frame stamped 2.0 s gives a buffer that starts at 1.99 s.
    const double buffered = static_cast<double>(swr_get_delay(resampler_.get(), kRate)) / kRate;
    if (frame && frame->best_effort_timestamp != AV_NOPTS_VALUE) {
      out.presentation_seconds = static_cast<double>(frame->best_effort_timestamp) * av_q2d(time_base_) - buffered;
    } else {
      // A frame without a timestamp, and the tail, continue where the previous buffer ended.
      out.presentation_seconds = next_seconds_;
    }
    // An upper bound that counts the samples already held as well as the new ones; the vector is
    // cut to the number really made after the conversion.
    const int capacity = swr_get_out_samples(resampler_.get(), in_samples);
    if (capacity < 0) return fail(VideoEditExportError::invalidMedia, "swr_get_out_samples", capacity);
    out.samples.resize(static_cast<std::size_t>(capacity) * channels_);
    // Interleaved output has a single plane, so the address of this one pointer is the whole plane
    // array.
    auto* planes = reinterpret_cast<std::uint8_t*>(out.samples.data());
    const int made = swr_convert(resampler_.get(), &planes, capacity,
                                 frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr, in_samples);
    if (made < 0) return fail(VideoEditExportError::invalidMedia, "swr_convert", made);
    out.samples.resize(static_cast<std::size_t>(made) * channels_);
    next_seconds_ = out.presentation_seconds + static_cast<double>(made) / kRate;
    return out;
  }

  FormatInput input_;
  CodecContext decoder_;
  Resampler resampler_;
  int stream_;
  int channels_;
  AVRational time_base_;
  Packet packet_;
  Frame frame_;
  bool input_ended_ = false;
  bool decoder_ended_ = false;
  bool drained_ = false;
  double next_seconds_ = 0;
};

// A new file written through an AVIO context on our own descriptor: the muxer
// never opens the path itself, so the file is exactly the one made here.
class ExclusiveOutput {
 public:
  // O_EXCL makes the open fail if the path already exists, so an earlier file is not truncated or
  // written into. Mode 0600 leaves access to the owner alone.
  static NativeResult<ExclusiveOutput> create(const std::string& path) {
    ExclusiveOutput out;
    out.fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.fd_) {
      core::log::line("narration-output-open-failed", {{"error", std::strerror(errno)}});
      return std::unexpected(NativeFailure{VideoEditExportError::exportFailed});
    }
    constexpr int kSize = 1 << 16;
    // Comes from av_malloc because libavformat may replace or free this buffer with its own
    // allocator. It belongs to the context once that exists; until then a failure has to free it
    // here.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kSize));
    if (buffer == nullptr) return std::unexpected(NativeFailure{VideoEditExportError::exportFailed});
    out.io_.reset(avio_alloc_context(buffer, kSize, 1, out.fd_holder_.get(), nullptr, write_packet, seek));
    if (!out.io_) {
      av_free(buffer);
      return std::unexpected(NativeFailure{VideoEditExportError::exportFailed});
    }
    *out.fd_holder_ = out.fd_.get();
    return out;
  }

  AVIOContext* io() const { return io_.get(); }

  // Everything flushed; on disk too when the file is to outlive the run.
  enum class Keep { workFile, published };
  // Call it after the trailer. The context remembers a failed write, so one that happened in the
  // middle of muxing also shows up here, and fsync is tried only when the flush left no error.
  bool finish(Keep keep) {
    avio_flush(io_.get());
    return io_->error == 0 && (keep == Keep::workFile || ::fsync(fd_.get()) == 0);
  }

 private:
  // avio_context_free leaves the buffer alone, so it is freed first, through the context's own
  // pointer because libavformat may have swapped the buffer since create().
  struct IoFreer {
    void operator()(AVIOContext* c) const {
      av_freep(&c->buffer);
      avio_context_free(&c);
    }
  };

  // write() may take less than it was given: of 65,536 bytes it may accept 40,000, and the loop
  // then offers the other 25,536. An interrupted call is repeated, while a result of 0 becomes EIO
  // so that the loop cannot spin.
  static int write_packet(void* opaque, std::uint8_t* data, int size) {
    const int fd = *static_cast<int*>(opaque);
    int done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd, data + done, static_cast<std::size_t>(size - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return AVERROR(n < 0 ? errno : EIO);
      done += static_cast<int>(n);
    }
    return size;
  }

  // The MP4 muxer goes back to fill in sizes it did not know at first, so the output must be
  // seekable. AVSEEK_SIZE asks for the file's size without moving, and AVSEEK_FORCE is a hint that
  // lseek does not know and is masked out.
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
      struct stat st {};
      return ::fstat(fd, &st) == 0 ? st.st_size : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
  }

  // Declared before io_, so the descriptor is closed after the context is gone. Destroying the
  // context does not flush it.
  core::UniqueFd fd_;
  // Stable address for the callbacks while the object moves.
  std::unique_ptr<int> fd_holder_ = std::make_unique<int>(-1);
  std::unique_ptr<AVIOContext, IoFreer> io_;
};

NativeResult<FormatOutput> mp4_output(AVIOContext* io) {
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "mp4", nullptr) < 0 || raw == nullptr) {
    return fail(VideoEditExportError::exportFailed, "avformat_alloc_output_context2");
  }
  FormatOutput out(raw);
  out->pb = io;
  // Marks pb as the caller's, so libavformat does not close it. `io` must outlive the returned
  // context.
  out->flags |= AVFMT_FLAG_CUSTOM_IO;
  return out;
}

// Takes out what the encoder has ready. EAGAIN means it wants more input and EOF that its flush is
// done, and both are success. The interleaved write takes over the packet's data, so the same
// packet serves the next round.
NativeResult<void> write_encoded(AVCodecContext* encoder, AVFormatContext* out, AVStream* stream, AVPacket* packet) {
  while (true) {
    const int r = avcodec_receive_packet(encoder, packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
    if (r < 0) return fail(VideoEditExportError::exportFailed, "avcodec_receive_packet", r);
    av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
    packet->stream_index = stream->index;
    const int w = av_interleaved_write_frame(out, packet);
    if (w < 0) return fail(VideoEditExportError::exportFailed, "av_interleaved_write_frame", w);
  }
}

// One input of the narration video: a stream copied into an output stream.
struct CopiedStream {
  // Holds one packet of look-ahead, which assemble compares with those of the other streams. When
  // has_pending is false after advance(), the stream has ended and drops out of the merge.
  FormatInput input;
  int in_index = -1;
  AVStream* out = nullptr;
  // What a failed read of this stream is reported as, so the caller can tell the video from an
  // audio track.
  NativeFailure read_failure;
  Packet pending{av_packet_alloc()};
  bool has_pending = false;

  // The next packet of the copied stream; none at its end.
  NativeResult<void> advance() {
    // Cleared first, so neither the end of the file nor a read error leaves an already written
    // packet marked as waiting.
    has_pending = false;
    while (true) {
      const int r = av_read_frame(input.get(), pending.get());
      if (r == AVERROR_EOF) return {};
      if (r < 0) return std::unexpected(read_failure);
      if (pending->stream_index == in_index) {
        has_pending = true;
        return {};
      }
      av_packet_unref(pending.get());
    }
  }

  // Decoding time is the order a muxer expects; it differs from presentation time when a video has
  // B-frames.
  std::int64_t order_ts() const { return pending->dts != AV_NOPTS_VALUE ? pending->dts : pending->pts; }
};

}  // namespace

// `index` counts audio streams from 0: in a file with video, audio, audio, index 1 is stream 2.
// The returned source owns the input, decoder and resampler.
NativeResult<std::unique_ptr<DecodedAudioSource>> AvNarrationMedia::open_audio_track(const std::string& recording,
                                                                                     std::int64_t index,
                                                                                     int channels) const {
  FormatInput input = open_input(recording);
  if (!input) return fail(VideoEditExportError::invalidMedia, "avformat_open_input");
  const int stream = nth_stream(input.get(), AVMEDIA_TYPE_AUDIO, index);
  if (stream < 0) return fail(VideoEditExportError::invalidMedia, "audio stream");
  const AVCodecParameters* params = input->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(params->codec_id);
  if (codec == nullptr) return fail(VideoEditExportError::invalidMedia, "avcodec_find_decoder");
  CodecContext decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), params) < 0) {
    return fail(VideoEditExportError::exportFailed, "avcodec_parameters_to_context");
  }
  decoder->pkt_timebase = input->streams[stream]->time_base;
  if (const int r = avcodec_open2(decoder.get(), codec, nullptr); r < 0) {
    return fail(VideoEditExportError::invalidMedia, "avcodec_open2", r);
  }
  AVChannelLayout in_layout{};
  // Some streams tell only how many channels they have, while the resampler needs to know which
  // ones. The default layout for that count is used, so two unnamed channels become stereo and a
  // missing count becomes mono.
  if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || decoder->ch_layout.nb_channels < 1) {
    av_channel_layout_default(&in_layout, std::max(decoder->ch_layout.nb_channels, 1));
  } else {
    av_channel_layout_copy(&in_layout, &decoder->ch_layout);
  }
  AVChannelLayout out_layout{};
  // The caller's channel count decides the output, so the resampler also mixes up or down where
  // the track has another count.
  av_channel_layout_default(&out_layout, channels);
  SwrContext* raw = nullptr;
  const int made = swr_alloc_set_opts2(&raw, &out_layout, AV_SAMPLE_FMT_FLT, kRate, &in_layout, decoder->sample_fmt,
                                       decoder->sample_rate, 0, nullptr);
  // Owned before `made` is checked, so a context that was allocated but failed to set up is freed
  // too.
  Resampler resampler(raw);
  av_channel_layout_uninit(&in_layout);
  av_channel_layout_uninit(&out_layout);
  if (made < 0 || !resampler || swr_init(resampler.get()) < 0) {
    return fail(VideoEditExportError::invalidMedia, "swr_init", made);
  }
  auto source = std::make_unique<AvTrackSource>(std::move(input), std::move(decoder), std::move(resampler), stream,
                                                channels);
  if (!source->allocated()) return fail(VideoEditExportError::exportFailed, "av_frame_alloc");
  return source;
}

NativeResult<std::unique_ptr<NarrationSampleReader>> AvNarrationMedia::open_samples(const std::string& path) const {
  return open_work_file(path);
}

NativeResult<std::unique_ptr<NarrationSampleWriter>> AvNarrationMedia::create_samples(const std::string& path,
                                                                                     int channels) const {
  return create_work_file(path, channels);
}

// Timestamps are the reader's sample positions, which works because the encoder's time base is one
// sample.
NativeResult<void> AvNarrationMedia::encode_aac(const std::string& samples, const std::string& output) const {
  auto reader = VELMORA_TRY(open_work_file(samples));
  const int channels = reader->channels();
  auto file = VELMORA_TRY(ExclusiveOutput::create(output));
  // Declared before the muxer context that borrows its io(), so it is destroyed after it.
  FormatOutput out = VELMORA_TRY(mp4_output(file.io()));

  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (codec == nullptr) return fail(VideoEditExportError::exportFailed, "avcodec_find_encoder");
  CodecContext encoder(avcodec_alloc_context3(codec));
  if (!encoder) return fail(VideoEditExportError::exportFailed, "avcodec_alloc_context3");
  encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
  encoder->sample_rate = kRate;
  av_channel_layout_default(&encoder->ch_layout, channels);
  // 64,000 bits a second for each channel, so a stereo track gets 128,000.
  encoder->bit_rate = 64000 * channels;
  encoder->time_base = AVRational{1, kRate};
  if (out->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (const int r = avcodec_open2(encoder.get(), codec, nullptr); r < 0) {
    return fail(VideoEditExportError::exportFailed, "avcodec_open2", r);
  }
  AVStream* stream = avformat_new_stream(out.get(), nullptr);
  if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0) {
    return fail(VideoEditExportError::exportFailed, "avformat_new_stream");
  }
  stream->time_base = encoder->time_base;
  // The muxer may replace the stream's time base here, so write_encoded rescales from the
  // encoder's to whatever the stream has now.
  if (const int r = avformat_write_header(out.get(), nullptr); r < 0) {
    return fail(VideoEditExportError::exportFailed, "avformat_write_header", r);
  }

  Packet packet(av_packet_alloc());
  if (!packet) return fail(VideoEditExportError::exportFailed, "av_packet_alloc");
  const std::int64_t length = reader->length();
  const std::int64_t frame_size = encoder->frame_size > 0 ? encoder->frame_size : 1024;
  while (reader->position() < length) {
    const std::int64_t pts = reader->position();
    // The last frame may be short: 2,500 samples at a frame size of 1,024 are sent as 1,024, 1,024
    // and 452.
    const std::int64_t n = std::min(frame_size, length - pts);
    const std::vector<float> interleaved = VELMORA_TRY(reader->read(n));
    // `pts` was taken before the read, which moves the position. A read that does not move it
    // would repeat this round without end, so it is a failure.
    if (reader->position() <= pts) return fail(VideoEditExportError::exportFailed, "sf_readf_float");
    // A new frame each round, because the encoder may still hold a reference to the buffer of the
    // last one.
    Frame frame(av_frame_alloc());
    if (!frame) return fail(VideoEditExportError::exportFailed, "av_frame_alloc");
    frame->nb_samples = static_cast<int>(n);
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = kRate;
    av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0) return fail(VideoEditExportError::exportFailed, "av_frame_get_buffer");
    // The encoder takes one plane per channel, while the work file is interleaved. In stereo,
    // sample 3 of channel 1 comes from element 3 * 2 + 1 = 7.
    for (int c = 0; c < channels; ++c) {
      auto* plane = reinterpret_cast<float*>(frame->extended_data[c]);
      for (std::int64_t i = 0; i < n; ++i) plane[i] = interleaved[static_cast<std::size_t>(i * channels + c)];
    }
    frame->pts = pts;
    if (const int r = avcodec_send_frame(encoder.get(), frame.get()); r < 0) {
      return fail(VideoEditExportError::exportFailed, "avcodec_send_frame", r);
    }
    VELMORA_TRY_VOID(write_encoded(encoder.get(), out.get(), stream, packet.get()));
  }
  // The encoder holds samples back, so without this null frame the end of the track would be
  // missing.
  avcodec_send_frame(encoder.get(), nullptr);
  VELMORA_TRY_VOID(write_encoded(encoder.get(), out.get(), stream, packet.get()));
  // The MP4 index is written here; without it the packets in the file cannot be found by a player.
  if (const int r = av_write_trailer(out.get()); r < 0) {
    return fail(VideoEditExportError::exportFailed, "av_write_trailer", r);
  }
  // An encoded track lives only in the work folder until it is copied into
  // the narration video, so it need not reach the disk on its own.
  if (!file.finish(ExclusiveOutput::Keep::workFile)) return fail(VideoEditExportError::exportFailed, "avio_flush");
  return {};
}

// The inputs are opened before the output is created, so one that is missing or lacks its stream
// leaves no new file. The video becomes stream 0 and the audio tracks follow in the order given;
// with no audio paths the result has the video alone.
NativeResult<void> AvNarrationMedia::assemble(const std::string& recording, const std::vector<std::string>& audio,
                                              const std::string& output) const {
  std::vector<CopiedStream> streams;
  {
    CopiedStream video;
    video.input = open_input(recording);
    if (!video.input) return fail(VideoEditExportError::invalidMedia, "avformat_open_input");
    video.in_index = nth_stream(video.input.get(), AVMEDIA_TYPE_VIDEO, 0);
    if (video.in_index < 0) return fail(VideoEditExportError::invalidMedia, "video stream");
    video.read_failure = NarrationAudioError::videoInsertion;
    streams.push_back(std::move(video));
  }
  for (const std::string& path : audio) {
    CopiedStream track;
    track.input = open_input(path);
    if (!track.input) return fail(NarrationAudioError::audioInsertion, "avformat_open_input");
    track.in_index = nth_stream(track.input.get(), AVMEDIA_TYPE_AUDIO, 0);
    if (track.in_index < 0) return fail(NarrationAudioError::audioInsertion, "audio stream");
    track.read_failure = NarrationAudioError::audioInsertion;
    streams.push_back(std::move(track));
  }

  auto file = VELMORA_TRY(ExclusiveOutput::create(output));
  FormatOutput out = VELMORA_TRY(mp4_output(file.io()));
  for (CopiedStream& s : streams) {
    const AVStream* in = s.input->streams[s.in_index];
    s.out = avformat_new_stream(out.get(), nullptr);
    if (s.out == nullptr || avcodec_parameters_copy(s.out->codecpar, in->codecpar) < 0 || !s.pending) {
      return fail(s.read_failure, "avcodec_parameters_copy");
    }
    // The tag belongs to the source's container and may not be valid in MP4; 0 lets the muxer pick
    // its own.
    s.out->codecpar->codec_tag = 0;
    s.out->time_base = in->time_base;
    // The display matrix keeps the picture turned as it was recorded.
    std::size_t size = 0;
    if (const std::uint8_t* matrix = av_stream_get_side_data(in, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
      std::uint8_t* copy = av_stream_new_side_data(s.out, AV_PKT_DATA_DISPLAYMATRIX, size);
      if (copy == nullptr) return fail(s.read_failure, "av_stream_new_side_data");
      std::memcpy(copy, matrix, size);
    }
  }
  if (const int r = avformat_write_header(out.get(), nullptr); r < 0) {
    return fail(VideoEditExportError::exportFailed, "avformat_write_header", r);
  }

  // The merge below compares waiting packets, so each stream needs its first one before it starts.
  for (CopiedStream& s : streams) VELMORA_TRY_VOID(s.advance());
  while (true) {
    CopiedStream* earliest = nullptr;
    for (CopiedStream& s : streams) {
      if (!s.has_pending) continue;
      // Times are compared across time bases, not as raw numbers: a video packet at 1,500 of
      // 1/90,000 (16.7 ms) goes before an audio packet at 1,024 of 1/48,000 (21.3 ms). The
      // comparison is strict, so on a tie the stream listed first wins, and the video is first.
      if (earliest == nullptr ||
          av_compare_ts(s.order_ts(), s.input->streams[s.in_index]->time_base, earliest->order_ts(),
                        earliest->input->streams[earliest->in_index]->time_base) < 0) {
        earliest = &s;
      }
    }
    if (earliest == nullptr) break;
    AVPacket* p = earliest->pending.get();
    // From the input's clock to the output stream's, which avformat_write_header may have changed
    // from the value copied above.
    av_packet_rescale_ts(p, earliest->input->streams[earliest->in_index]->time_base, earliest->out->time_base);
    p->stream_index = earliest->out->index;
    // The byte position was that of the source file and means nothing in the new one.
    p->pos = -1;
    if (const int w = av_interleaved_write_frame(out.get(), p); w < 0) {
      return fail(VideoEditExportError::exportFailed, "av_interleaved_write_frame", w);
    }
    // The write has taken over the packet's data, so `pending` is blank and can be read into
    // again.
    VELMORA_TRY_VOID(earliest->advance());
  }
  if (const int r = av_write_trailer(out.get()); r < 0) {
    return fail(VideoEditExportError::exportFailed, "av_write_trailer", r);
  }
  // This is the finished video, so success is reported only after fsync has succeeded as well.
  if (!file.finish(ExclusiveOutput::Keep::published)) return fail(VideoEditExportError::exportFailed, "fsync");
  return {};
}

}  // namespace velmora::native::linux_platform::media
