/*
 * Turns the planned clips of one audio stream into a continuous run of planar float samples held
 * in a FIFO. After open() has picked the stream and deliver_as() has fixed the output form,
 * ready() drives advance(), which takes each clip through start_clip(), repeated feed() calls and
 * end_clip(). Decoded frames are trimmed to the clip's source range, pushed through a filter graph
 * built for that clip and appended to the FIFO, which take() empties. queued_ counts output
 * samples from the start of the track, not of the clip, and is measured against clip_target_.
 */
#include "linux/media/av_clip_audio.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "linux/media/av_stream_info.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace velmora::native::linux_platform::media {
namespace {

using protocol::NativeFailure;
using protocol::NativeResult;
using protocol::VideoEditExportError;

std::unexpected<NativeFailure> failed(VideoEditExportError e = VideoEditExportError::exportFailed) {
  return std::unexpected(NativeFailure{e});
}

std::string layout_text(const AVChannelLayout& layout) {
  char text[128] = {};
  if (av_channel_layout_describe(&layout, text, sizeof text) < 0) return "stereo";
  return text;
}

// Clip times count from the stream's own start, which need not be zero, so this is added when
// seeking and subtracted from frame timestamps.
std::int64_t stream_start(const AVStream* s) { return s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time; }

}  // namespace

NativeResult<std::unique_ptr<AvClipAudio>> AvClipAudio::open(const std::string& path, std::int64_t track_index,
                                                             std::vector<AudioClip> clips) {
  // The log level is global to the process, not to this track.
  av_log_set_level(AV_LOG_QUIET);
  std::unique_ptr<AvClipAudio> track(new AvClipAudio);
  track->clips_ = std::move(clips);
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return failed(VideoEditExportError::invalidMedia);
  track->input_.reset(raw);
  if (avformat_find_stream_info(raw, nullptr) < 0) return failed(VideoEditExportError::invalidMedia);
  // A negative index is caught before the cast, which would turn it into a huge unsigned one.
  const std::optional<int> index =
      track_index < 0 ? std::nullopt : nth_audio_stream(raw, static_cast<std::size_t>(track_index));
  if (!index) return failed(VideoEditExportError::invalidMedia);
  track->index_ = *index;
  // The demuxer can then skip packets of the other streams.
  for (unsigned i = 0; i < raw->nb_streams; ++i)
    if (static_cast<int>(i) != track->index_) raw->streams[i]->discard = AVDISCARD_ALL;
  track->in_stream_ = raw->streams[track->index_];

  const AVCodec* decoder = avcodec_find_decoder(track->in_stream_->codecpar->codec_id);
  if (decoder == nullptr) return failed(VideoEditExportError::invalidMedia);
  track->decoder_.reset(avcodec_alloc_context3(decoder));
  if (!track->decoder_ || avcodec_parameters_to_context(track->decoder_.get(), track->in_stream_->codecpar) < 0)
    return failed(VideoEditExportError::invalidMedia);
  track->decoder_->pkt_timebase = track->in_stream_->time_base;
  if (avcodec_open2(track->decoder_.get(), decoder, nullptr) < 0) return failed(VideoEditExportError::invalidMedia);
  if (track->decoder_->sample_rate <= 0 || track->decoder_->ch_layout.nb_channels <= 0)
    return failed(VideoEditExportError::invalidMedia);
  // Both were allocated by the member initialisers, which cannot report a failure themselves.
  if (!track->packet_ || !track->frame_) return failed();
  return track;
}

AvClipAudio::~AvClipAudio() {
  // The graph owns graph_in_ and graph_out_, so they are not freed on their own.
  avfilter_graph_free(&graph_);
  if (fifo_ != nullptr) av_audio_fifo_free(fifo_);
  av_channel_layout_uninit(&layout_);
}

int AvClipAudio::source_sample_rate() const { return decoder_->sample_rate; }

const AVChannelLayout& AvClipAudio::source_layout() const { return decoder_->ch_layout; }

NativeResult<void> AvClipAudio::deliver_as(int sample_rate, const AVChannelLayout& layout) {
  // A non-null fifo_ marks the form as already set, so a second call fails.
  if (sample_rate <= 0 || fifo_ != nullptr) return failed();
  sample_rate_ = sample_rate;
  if (av_channel_layout_copy(&layout_, &layout) < 0) return failed();
  // 1024 is only the starting capacity; the FIFO grows when a write needs more room.
  fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, layout_.nb_channels, 1024);
  if (fifo_ == nullptr) return failed();
  return {};
}

// Halves round away from zero: 15 ms at 44100 Hz is 661.5 samples and gives 662. Callers convert
// absolute times, not clip lengths, so rounding errors do not add up along the track.
std::int64_t AvClipAudio::output_samples_at(std::int64_t ms) const {
  return av_rescale_rnd(ms, sample_rate_, 1000, AV_ROUND_NEAR_INF);
}

std::int64_t AvClipAudio::source_samples_at(std::int64_t ms) const {
  return av_rescale_rnd(ms, decoder_->sample_rate, 1000, AV_ROUND_NEAR_INF);
}

// Relies on the clips being listed in output order, as only the last one is looked at.
std::int64_t AvClipAudio::end_ms() const { return clips_.empty() ? 0 : clips_.back().output.end_ms(); }

std::int64_t AvClipAudio::total_samples() const { return output_samples_at(end_ms()); }

NativeResult<void> AvClipAudio::start_clip() {
  const AudioClip& clip = clips_[clip_];
  const std::int64_t ts =
      stream_start(in_stream_) + av_rescale_q(clip.source.start_ms, AVRational{1, 1000}, in_stream_->time_base);
  // A backward seek aims at or before the clip's start; feed() cuts off what is decoded too early.
  av_seek_frame(input_.get(), index_, ts, AVSEEK_FLAG_BACKWARD);
  // Drops frames left from the previous clip, and also lets a decoder that was drained to its end
  // accept packets again.
  avcodec_flush_buffers(decoder_.get());
  source_start_ = source_samples_at(clip.source.start_ms);
  source_end_ = source_samples_at(clip.source.end_ms());
  source_done_ = false;
  // An absolute position: for outputs of 0-1000 ms and 1000-1500 ms at 48000 Hz the targets are
  // 48000 and 72000, so the second clip adds 24000 samples.
  clip_target_ = output_samples_at(clip.output.end_ms());

  // Gain and rate are written into the graph's description, and a graph that has been told of its
  // end takes no more frames, so every clip gets a new one.
  avfilter_graph_free(&graph_);
  graph_ = avfilter_graph_alloc();
  if (graph_ == nullptr) return failed();
  graph_->nb_threads = 1;
  const AVCodecContext* dec = decoder_.get();
  char args[256];
  // The time base is one source sample, matching the pts that feed() gives its frames.
  std::snprintf(args, sizeof args, "time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s", dec->sample_rate,
                dec->sample_rate, av_get_sample_fmt_name(dec->sample_fmt), layout_text(dec->ch_layout).c_str());
  if (avfilter_graph_create_filter(&graph_in_, avfilter_get_by_name("abuffer"), "in", args, nullptr, graph_) < 0 ||
      avfilter_graph_create_filter(&graph_out_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                   graph_) < 0)
    return failed();
  char tempo[64] = "";
  // The trailing comma joins atempo to the next filter; at rate 2 and volume 0.5 the text begins
  // "volume=0.5,atempo=2,aformat=". At rate 1 the filter is left out altogether.
  if (clip.rate != 1.0) std::snprintf(tempo, sizeof tempo, "atempo=%.9g,", clip.rate);
  char description[256];
  const int written = std::snprintf(description, sizeof description,
                                    "volume=%.9g,%saformat=sample_fmts=fltp:sample_rates=%d:channel_layouts=%s",
                                    static_cast<double>(clip.volume), tempo, sample_rate_, layout_text(layout_).c_str());
  // snprintf returns the length it wanted, so 256 or more means the description was cut short.
  if (written <= 0 || written >= static_cast<int>(sizeof description)) return failed();
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  if (outputs == nullptr || inputs == nullptr) {
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    return failed();
  }
  // The names are seen from the described chain: the source's open output feeds the chain's "in",
  // and the chain's "out" feeds the sink.
  outputs->name = av_strdup("in");
  outputs->filter_ctx = graph_in_;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = graph_out_;
  const int parsed = avfilter_graph_parse_ptr(graph_, description, &inputs, &outputs, nullptr);
  // Parsing may leave entries in either list, so both are freed before its result is checked.
  avfilter_inout_free(&outputs);
  avfilter_inout_free(&inputs);
  if (parsed < 0 || avfilter_graph_config(graph_, nullptr) < 0) return failed();
  clip_open_ = true;
  return {};
}

NativeResult<void> AvClipAudio::pull_filtered() {
  while (av_buffersink_get_frame(graph_out_, frame_.get()) >= 0) {
    // Output past the clip's target is discarded: with a target of 48000 and 47500 queued, a
    // 1024-sample frame gives 500 samples and loses 524.
    const std::int64_t room = clip_target_ - queued_;
    const int take = static_cast<int>(std::clamp<std::int64_t>(room, 0, frame_->nb_samples));
    if (take > 0 && av_audio_fifo_write(fifo_, reinterpret_cast<void**>(frame_->extended_data), take) < take) {
      av_frame_unref(frame_.get());
      return failed();
    }
    queued_ += take;
    av_frame_unref(frame_.get());
  }
  return {};
}

// Returns after one useful frame has entered the graph, or once the source is done, so that
// advance() can check the target between frames. Frames wholly outside the range are dropped on
// the way.
NativeResult<void> AvClipAudio::feed() {
  while (true) {
    const int got = avcodec_receive_frame(decoder_.get(), frame_.get());
    if (got == AVERROR_EOF) {
      source_done_ = true;
      return {};
    }
    if (got == 0) {
      const std::int64_t start = stream_start(in_stream_);
      const std::int64_t pts = frame_->best_effort_timestamp == AV_NOPTS_VALUE ? start : frame_->best_effort_timestamp;
      // Position in source samples from the stream's start: pts 1500 with start 500 in a 1/1000
      // time base is 48000 at 48 kHz.
      const std::int64_t first = av_rescale_q(pts - start, in_stream_->time_base, AVRational{1, frame_->sample_rate});
      const std::int64_t last = first + frame_->nb_samples;
      // Past the clip's end there is nothing left to use, so the rest of the file is not read.
      if (first >= source_end_) {
        av_frame_unref(frame_.get());
        source_done_ = true;
        return {};
      }
      // With a clip starting at 48000, a 1024-sample frame at 47616 keeps 48000 to 48640: 640
      // samples, copied from offset 384.
      const std::int64_t lo = std::max(first, source_start_);
      const std::int64_t hi = std::min(last, source_end_);
      if (hi <= lo) {
        av_frame_unref(frame_.get());
        continue;
      }
      Frame cut(av_frame_alloc());
      if (!cut) return failed();
      cut->format = frame_->format;
      cut->sample_rate = frame_->sample_rate;
      cut->nb_samples = static_cast<int>(hi - lo);
      if (av_channel_layout_copy(&cut->ch_layout, &frame_->ch_layout) < 0 || av_frame_get_buffer(cut.get(), 0) < 0)
        return failed();
      av_samples_copy(cut->extended_data, frame_->extended_data, 0, static_cast<int>(lo - first), cut->nb_samples,
                      frame_->ch_layout.nb_channels, static_cast<AVSampleFormat>(frame_->format));
      // Each clip's graph is new, so its timestamps count from the clip's first wanted sample.
      cut->pts = lo - source_start_;
      cut->time_base = AVRational{1, frame_->sample_rate};
      // frame_ must be empty here, because pull_filtered() receives the filtered output into it.
      av_frame_unref(frame_.get());
      if (av_buffersrc_add_frame(graph_in_, cut.get()) < 0) return failed();
      return pull_filtered();
    }
    if (got != AVERROR(EAGAIN)) return failed(VideoEditExportError::invalidMedia);
    const int read = av_read_frame(input_.get(), packet_.get());
    // A failed read, end of file included, ends the input. The null packet makes the decoder give
    // up its held frames and then report AVERROR_EOF, which sets source_done_.
    if (read < 0) {
      avcodec_send_packet(decoder_.get(), nullptr);
      continue;
    }
    if (packet_->stream_index == index_) avcodec_send_packet(decoder_.get(), packet_.get());
    av_packet_unref(packet_.get());
  }
}

NativeResult<void> AvClipAudio::end_clip() {
  // The null frame marks the end, so filters release samples they still hold.
  if (av_buffersrc_add_frame(graph_in_, nullptr) < 0) return failed();
  if (auto pulled = pull_filtered(); !pulled) return pulled;
  // A source that ends early (or a filter that rounds its length down) is
  // padded with silence, so every clip lasts exactly its planned length.
  const int channels = layout_.nb_channels;
  while (queued_ < clip_target_) {
    const int n = static_cast<int>(std::min<std::int64_t>(clip_target_ - queued_, 4096));
    std::vector<float> zeros(static_cast<std::size_t>(n), 0.0f);
    // Every channel points at the same zeros, which works because the FIFO only reads from them.
    std::vector<void*> planes(static_cast<std::size_t>(channels), zeros.data());
    if (av_audio_fifo_write(fifo_, planes.data(), n) < n) return failed();
    queued_ += n;
  }
  avfilter_graph_free(&graph_);
  clip_open_ = false;
  ++clip_;
  return {};
}

NativeResult<void> AvClipAudio::advance() {
  // A clip closes when its source runs out or its output is full, whichever comes first.
  if (clip_open_) return source_done_ || queued_ >= clip_target_ ? end_clip() : feed();
  if (clip_ == clips_.size()) {
    all_done_ = true;
    return {};
  }
  return start_clip();
}

// Samples stay in the FIFO until take(), so asking again without taking decodes nothing more.
NativeResult<int> AvClipAudio::ready(int count) {
  if (fifo_ == nullptr) return failed();
  while (av_audio_fifo_size(fifo_) < count && !all_done_) {
    if (auto step = advance(); !step) return std::unexpected(step.error());
  }
  return std::min(count, av_audio_fifo_size(fifo_));
}

// Ask for no more than ready() answered: a short read fails, and the samples it did read have left
// the FIFO.
NativeResult<void> AvClipAudio::take(void* const* planes, int count) {
  if (av_audio_fifo_read(fifo_, const_cast<void**>(planes), count) < count) return failed();
  return {};
}

}  // namespace velmora::native::linux_platform::media
