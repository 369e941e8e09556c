#include "linux/media/av_gif_encoder.h"
#include "linux/media/fd_avio.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/large_blocks.h"
#include "linux/media/av_filter_graph.h"
#include "linux/media/av_handles.h"
#include "linux/media/av_packed_frame.h"
#include "linux/media/av_palette_mapping.h"
#include "linux/media/av_same_picture.h"
#include "linux/usable_cores.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace velmora::native::linux_platform::media {
namespace {

using media_exports::GifEncodeJob;
using media_exports::GifExportError;
using media_exports::gif_policy::FrameSize;

constexpr AVRational kCentiseconds{1, 100};
// Each mapping thread learns its own colour cache, tens of megabytes for a
// busy picture; past four the gain is small beside the memory.
constexpr unsigned kMappingThreads = 4;
// A frame may stand in for a mark it is this close to.
constexpr double kToleranceSeconds = 0.05;

struct OutputCloser {
  void operator()(AVFormatContext* c) const {
    if (c->pb != nullptr) {
      av_freep(&c->pb->buffer);
      avio_context_free(&c->pb);
    }
    avformat_free_context(c);
  }
};
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

std::unexpected<GifExportError> failed() { return std::unexpected(GifExportError::exportFailed); }

// The filters that turn a stream's stored picture upright, as its display
// matrix asks.
std::string upright_filters(const AVStream* stream) {
  const AVPacketSideData* side = nullptr;
  for (int i = 0; i < stream->nb_side_data; ++i)
    if (stream->side_data[i].type == AV_PKT_DATA_DISPLAYMATRIX) side = &stream->side_data[i];
  if (side == nullptr || side->size < 9 * 4) return "";
  const double theta = -std::round(av_display_rotation_get(reinterpret_cast<const std::int32_t*>(side->data)));
  const long turn = std::lround(theta - 360 * std::floor(theta / 360));
  if (turn == 90) return "transpose=clock,";
  if (turn == 180) return "hflip,vflip,";
  if (turn == 270) return "transpose=cclock,";
  return "";
}

class Pipeline {
 public:
  std::expected<FrameSize, GifExportError> run(const GifEncodeJob& job, int fd) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, job.source_path.c_str(), nullptr, nullptr) < 0)
      return std::unexpected(GifExportError::invalidMedia);
    input_.reset(raw);
    if (avformat_find_stream_info(input_.get(), nullptr) < 0) return std::unexpected(GifExportError::invalidMedia);
    const int index = av_find_best_stream(input_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return std::unexpected(GifExportError::invalidMedia);
    stream_ = input_->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream_->codecpar->codec_id);
    if (codec == nullptr) return std::unexpected(GifExportError::invalidMedia);
    decoder_.reset(avcodec_alloc_context3(codec));
    if (!decoder_ || avcodec_parameters_to_context(decoder_.get(), stream_->codecpar) < 0)
      return std::unexpected(GifExportError::invalidMedia);
    // Decoding every frame of the source is most of the work: it runs on
    // every core, beside the filters on this thread.
    decoder_->thread_count = 0;
    decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(decoder_.get(), codec, nullptr) < 0) return std::unexpected(GifExportError::invalidMedia);
    job_ = &job;
    fd_ = fd;

    Packet packet(av_packet_alloc());
    Frame frame(av_frame_alloc());
    if (!packet || !frame) return failed();
    bool draining = false;
    while (next_mark_ < job.delays_cs.size()) {
      if (!draining) {
        const int read = av_read_frame(input_.get(), packet.get());
        if (read == AVERROR_EOF) {
          draining = true;
          if (avcodec_send_packet(decoder_.get(), nullptr) < 0) return failed();
        } else if (read < 0) {
          return failed();
        } else {
          const bool ours = packet->stream_index == stream_->index;
          const int sent = ours ? avcodec_send_packet(decoder_.get(), packet.get()) : 0;
          av_packet_unref(packet.get());
          if (sent < 0 && sent != AVERROR_INVALIDDATA) return failed();
        }
      }
      for (;;) {
        const int got = avcodec_receive_frame(decoder_.get(), frame.get());
        if (got == AVERROR(EAGAIN)) break;
        if (got == AVERROR_EOF) return finish_marks_at_end();
        if (got < 0) return failed();
        if (auto taken = take(std::move(frame)); !taken) return std::unexpected(taken.error());
        frame.reset(av_frame_alloc());
        if (!frame) return failed();
      }
    }
    return finish();
  }

 private:
  double seconds_of(const AVFrame* f) const {
    std::int64_t pts = f->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = f->pts;
    if (pts == AV_NOPTS_VALUE) return 0;
    if (stream_->start_time != AV_NOPTS_VALUE) pts -= stream_->start_time;
    return static_cast<double>(pts) * av_q2d(stream_->time_base);
  }

  double mark(std::size_t i) const { return static_cast<double>(i) * 0.1; }

  // The frame shown at a mark is the last one that starts by it; the first
  // frame also stands in for marks just before it.
  std::expected<void, GifExportError> take(Frame frame) {
    const double at = seconds_of(frame.get());
    while (next_mark_ < job_->delays_cs.size() && at > mark(next_mark_) + 1e-6) {
      if (!held_) {
        if (at - mark(next_mark_) > kToleranceSeconds) return failed();
        if (auto pushed = push(frame.get()); !pushed) return pushed;
      } else if (auto pushed = push(held_.get()); !pushed) {
        return pushed;
      }
    }
    held_ = std::move(frame);
    return {};
  }

  std::expected<FrameSize, GifExportError> finish_marks_at_end() {
    if (!held_) return std::unexpected(GifExportError::invalidMedia);
    while (next_mark_ < job_->delays_cs.size())
      if (auto pushed = push(held_.get()); !pushed) return std::unexpected(pushed.error());
    return finish();
  }

  std::expected<void, GifExportError> push(const AVFrame* source) {
    if (source->width < 1 || source->height < 1) return std::unexpected(GifExportError::invalidMedia);
    if (!graph_)
      if (auto built = build_graph(source); !built) return built;
    const std::int64_t pts = pts_;
    pts_ += job_->delays_cs[next_mark_];
    // Every earlier mark has its scaled frame, so the last one kept is the
    // scaled form of the last picture pushed.
    const bool caught_up = scaled_.size() == next_mark_;
    ++next_mark_;
    // A still recording decodes to the same picture mark after mark: its
    // scaled form is known already, and the scaler, the dearest step left, is
    // skipped.
    if (caught_up && last_source_ && same_picture(last_source_.get(), source)) return repeat_last(pts);
    Frame copy(av_frame_clone(source));
    last_source_.reset(av_frame_clone(source));
    if (!copy || !last_source_) return failed();
    copy->pts = pts;
    // Pushed through the scaler at once: queued at the source, every full-size
    // frame would stay referenced until the end, so the decoder could reuse
    // none of its buffers and would zero a new one for every frame.
    if (av_buffersrc_add_frame_flags(source_, copy.get(), AV_BUFFERSRC_FLAG_PUSH) < 0) return failed();
    return take_scaled(false);
  }

  // The last scaled picture again at `pts`, counted by the palette's
  // statistics like any frame. Only the time differs from the frame before:
  // the mapping and the encoder read nothing else of a frame's properties.
  std::expected<void, GifExportError> repeat_last(std::int64_t pts) {
    Frame repeat(av_frame_clone(scaled_.back().get()));
    Frame counted(av_frame_clone(last_full_.get()));
    if (!repeat || !counted) return failed();
    repeat->pts = counted->pts = pts;
    if (av_buffersrc_add_frame_flags(stats_, counted.get(), AV_BUFFERSRC_FLAG_PUSH) < 0) return failed();
    scaled_.push_back(std::move(repeat));
    return {};
  }

  // Keeps the scaled frames the graph has passed on, to the end of the stream
  // with `to_end`.
  std::expected<void, GifExportError> take_scaled(bool to_end) {
    for (;;) {
      Frame out(av_frame_alloc());
      if (!out) return failed();
      const int got = av_buffersink_get_frame(frames_sink_, out.get());
      if (got == AVERROR(EAGAIN) && !to_end) return {};
      if (got == AVERROR_EOF && to_end) return {};
      if (got < 0) return failed();
      Frame counted(av_frame_clone(out.get()));
      if (!counted || av_buffersrc_add_frame_flags(stats_, counted.get(), AV_BUFFERSRC_FLAG_PUSH) < 0) return failed();
      // A still stretch of the recording gives the same picture at every
      // mark: kept once, each mark holding a reference to it. The mapping
      // copies a shared frame before it dithers into it.
      if (last_full_ && !scaled_.empty() && same_picture(last_full_.get(), out.get())) {
        Frame repeat(av_frame_clone(scaled_.back().get()));
        if (!repeat || av_frame_copy_props(repeat.get(), out.get()) < 0) return failed();
        scaled_.push_back(std::move(repeat));
        continue;
      }
      Frame kept = packed_opaque(Frame(av_frame_clone(out.get())));
      if (!kept) return failed();
      scaled_.push_back(std::move(kept));
      last_full_ = std::move(out);
    }
  }

  // Scaling and the palette's statistics run as frames arrive; the palette
  // itself exists only once every frame has been seen. The statistics have a
  // source of their own, so a repeated picture reaches them without the
  // scaler; the scaler gives the one format the statistics take.
  std::expected<void, GifExportError> build_graph(const AVFrame* first) {
    const std::string size = std::to_string(job_->size.width) + ":" + std::to_string(job_->size.height);
    const char* format = av_get_pix_fmt_name(AV_PIX_FMT_RGB32);
    const std::string stats = "video_size=" + std::to_string(job_->size.width) + "x" +
                              std::to_string(job_->size.height) + ":pix_fmt=" + std::to_string(AV_PIX_FMT_RGB32) +
                              ":time_base=" + std::to_string(kCentiseconds.num) + "/" +
                              std::to_string(kCentiseconds.den) + ":pixel_aspect=1/1";
    auto built = build_filter_graph({{"in", buffer_arguments(first, kCentiseconds)}, {"stats", stats}},
                                    {"frames", "palette"},
                                    "[in]" + upright_filters(stream_) + "scale=" + size +
                                        ":flags=lanczos,setsar=1,format=" + format +
                                        "[frames];[stats]palettegen=stats_mode=full[palette]");
    if (!built) return failed();
    graph_ = std::move(built->graph);
    source_ = built->sources[0];
    stats_ = built->sources[1];
    frames_sink_ = built->sinks[0];
    palette_sink_ = built->sinks[1];
    return {};
  }

  // The frames are mapped onto the palette on every core, range by range, and
  // encoded in order as each range is done.
  std::expected<FrameSize, GifExportError> finish() {
    if (!graph_) return std::unexpected(GifExportError::invalidMedia);
    if (av_buffersrc_add_frame(source_, nullptr) < 0) return failed();
    if (auto taken = take_scaled(true); !taken) return std::unexpected(taken.error());
    if (av_buffersrc_add_frame(stats_, nullptr) < 0) return failed();
    Frame palette(av_frame_alloc());
    if (!palette || av_buffersink_get_frame(palette_sink_, palette.get()) < 0) return failed();
    if (scaled_.size() != job_->delays_cs.size()) return failed();
    // The scaler's buffer pool would keep every full-colour frame alive to
    // the end; without it each one is freed as soon as it is mapped.
    graph_.reset();
    source_ = stats_ = frames_sink_ = palette_sink_ = nullptr;
    // Nor is the decoder needed again: its threads' full-size pictures go
    // before the mapping threads start.
    held_.reset();
    last_source_.reset();
    last_full_.reset();
    decoder_.reset();
    input_.reset();
    stream_ = nullptr;
    const FrameSize size{scaled_.front()->width, scaled_.front()->height};
    if (size.width < 1 || size.height < 1 || size.width > 720 || size.height > 720)
      return std::unexpected(GifExportError::invalidMedia);
    const auto full_format = [](const AVFrame* f) { return is_packed(f) ? AV_PIX_FMT_RGB32 : f->format; };
    for (const Frame& frame : scaled_)
      if (frame->width != size.width || frame->height != size.height ||
          full_format(frame.get()) != full_format(scaled_.front().get()))
        return std::unexpected(GifExportError::invalidMedia);
    if (auto opened = open_output(size); !opened) return std::unexpected(opened.error());

    std::size_t written = 0;
    GifExportError error = GifExportError::exportFailed;
    const auto encode = [&](Frame out) {
      if (out->width != size.width || out->height != size.height) {
        error = GifExportError::invalidMedia;
        return false;
      }
      if (avcodec_send_frame(encoder_.get(), out.get()) < 0) return false;
      ++written;
      auto drained = drain();
      if (!drained) error = drained.error();
      return drained.has_value();
    };
    // Each mapping thread unpacks every frame, and the filter copies each
    // frame it keeps to compare the next with: blocks of one full-colour
    // frame, taken and freed in turn, whose pages would otherwise fault in
    // afresh every time (about half the page faults of a still recording).
    core::reuse_blocks_up_to(2 * static_cast<std::size_t>(size.width) * size.height * 4);
    PaletteMapping mapping(std::move(scaled_), palette.get(), std::min(usable_cores(), kMappingThreads));
    for (std::size_t range = 0; range < mapping.ranges(); ++range)
      if (!mapping.take(range, encode)) return std::unexpected(error);
    if (written != job_->delays_cs.size()) return failed();
    if (avcodec_send_frame(encoder_.get(), nullptr) < 0) return failed();
    if (auto drained = drain(); !drained) return std::unexpected(drained.error());
    if (av_write_trailer(muxer_.get()) < 0) return failed();
    avio_flush(muxer_->pb);
    if (muxer_->pb->error < 0 || ::fsync(fd_) != 0) return failed();
    return size;
  }

  std::expected<void, GifExportError> open_output(FrameSize size) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (codec == nullptr) return failed();
    encoder_.reset(avcodec_alloc_context3(codec));
    if (!encoder_) return failed();
    encoder_->width = static_cast<int>(size.width);
    encoder_->height = static_cast<int>(size.height);
    encoder_->pix_fmt = AV_PIX_FMT_PAL8;
    encoder_->time_base = kCentiseconds;
    if (avcodec_open2(encoder_.get(), codec, nullptr) < 0) return failed();

    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "gif", nullptr) < 0) return failed();
    muxer_.reset(raw);
    constexpr int kBufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (buffer == nullptr) return failed();
    muxer_->pb = avio_alloc_context(buffer, kBufferSize, 1, &fd_, nullptr, write_to_fd, nullptr);
    if (muxer_->pb == nullptr) {
      av_free(buffer);
      return failed();
    }
    AVStream* out = avformat_new_stream(muxer_.get(), nullptr);
    if (out == nullptr || avcodec_parameters_from_context(out->codecpar, encoder_.get()) < 0) return failed();
    out->time_base = kCentiseconds;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "loop", "0", 0);
    av_dict_set(&options, "final_delay", std::to_string(job_->delays_cs.back()).c_str(), 0);
    const int header = avformat_write_header(muxer_.get(), &options);
    av_dict_free(&options);
    if (header < 0) return failed();
    return {};
  }

  std::expected<void, GifExportError> drain() {
    Packet packet(av_packet_alloc());
    if (!packet) return failed();
    for (;;) {
      const int got = avcodec_receive_packet(encoder_.get(), packet.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return {};
      if (got < 0) return failed();
      packet->stream_index = 0;
      av_packet_rescale_ts(packet.get(), kCentiseconds, muxer_->streams[0]->time_base);
      if (av_interleaved_write_frame(muxer_.get(), packet.get()) < 0) return failed();
    }
  }

  const GifEncodeJob* job_ = nullptr;
  int fd_ = -1;
  FormatInput input_;
  AVStream* stream_ = nullptr;
  CodecContext decoder_;
  Frame held_;
  std::size_t next_mark_ = 0;
  std::int64_t pts_ = 0;
  FilterGraphHandle graph_;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* stats_ = nullptr;
  AVFilterContext* frames_sink_ = nullptr;
  AVFilterContext* palette_sink_ = nullptr;
  // The frames waiting for the palette, the last new picture at full colour
  // for telling a repeat, and the last decoded picture given to the scaler.
  std::vector<Frame> scaled_;
  Frame last_full_;
  Frame last_source_;
  CodecContext encoder_;
  Output muxer_;
};

}  // namespace

std::expected<FrameSize, GifExportError> AvGifEncoder::encode(const GifEncodeJob& job, int fd) const {
  if (job.delays_cs.empty()) return failed();
  // The helper process runs this one export; its freed frames must not stay
  // resident beside the live ones.
  core::return_large_blocks_to_the_system();
  Pipeline pipeline;
  return pipeline.run(job, fd);
}

}  // namespace velmora::native::linux_platform::media
