#include "linux/media/av_edit_video_stream.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "image/yuv420.h"
#include "platform/usable_cores.h"
#include "video_edit/planar_framing.h"
#include "video_edit/video_effect_compositor.h"

namespace velmora::native::linux_platform::media {
namespace {

using protocol::NativeFailure;
using protocol::NativeResult;
using protocol::VideoEditExportError;
using video_edit_exporter::BuiltComposition;
using video_edit_exporter::TimeRangeMs;

std::unexpected<NativeFailure> failed(VideoEditExportError e = VideoEditExportError::exportFailed) {
  return std::unexpected(NativeFailure{e});
}

// Frames decoded ahead of the encoder: enough to keep both busy, few enough
// that a 4K source holds little memory.
constexpr std::size_t kQueuedFrames = 4;

double source_ms(const TimeRangeMs& source, std::int64_t output_start, std::int64_t output_duration, double t) {
  return static_cast<double>(source.start_ms) +
         (t - static_cast<double>(output_start)) * static_cast<double>(source.duration_ms) /
             static_cast<double>(output_duration);
}

// A source frame as decoded, when the render draws on its planes; else in BGRA.
struct DecodedFrame {
  std::int64_t index = 0;
  std::shared_ptr<const AVFrame> planes;
  std::shared_ptr<const image::Image> screen;
  std::shared_ptr<const image::Image> camera;
};

// A 4:2:0 picture ready for the encoder.
struct ComposedFrame {
  std::int64_t index = 0;
  Frame picture;
};

// A bounded hand-over from one stage to the next, closed by either side: the
// producer at its end or failure, the consumer when it gives up.
template <class Item>
class Handover {
 public:
  bool push(Item item) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return closed_ || items_.size() < kQueuedFrames; });
    if (closed_) return false;
    items_.push_back(std::move(item));
    ready_.notify_one();
    return true;
  }
  std::optional<Item> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    Item item = std::move(items_.front());
    items_.pop_front();
    room_.notify_one();
    return item;
  }
  void close(std::optional<NativeFailure> failure = std::nullopt) {
    std::lock_guard lock(mutex_);
    closed_ = true;
    if (failure && !failure_) failure_ = failure;
    ready_.notify_all();
    room_.notify_all();
  }
  std::optional<NativeFailure> failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<Item> items_;                 // guarded by mutex_
  bool closed_ = false;                    // guarded by mutex_
  std::optional<NativeFailure> failure_;   // guarded by mutex_
};

struct BufferPoolFreer {
  void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
};
using BufferPool = std::unique_ptr<AVBufferPool, BufferPoolFreer>;

std::int32_t aligned(std::int32_t bytes) { return (bytes + 63) & ~63; }

// The bytes of one 4:2:0 picture laid out as pooled_frame lays it out.
std::size_t picture_bytes(int width, int height) {
  const std::size_t luma = std::size_t(aligned(width)) * std::size_t(height);
  const std::size_t chroma = std::size_t(aligned((width + 1) / 2)) * std::size_t((height + 1) / 2);
  return luma + 2 * chroma + AV_INPUT_BUFFER_PADDING_SIZE;
}

// A 4:2:0 picture of the output's size whose bytes come from `pool` and go
// back to it once the encoder has taken their copy.
NativeResult<Frame> pooled_frame(AVBufferPool* pool, int width, int height) {
  Frame frame(av_frame_alloc());
  if (!frame) return failed();
  frame->buf[0] = av_buffer_pool_get(pool);
  if (frame->buf[0] == nullptr) return failed();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  frame->linesize[0] = aligned(width);
  frame->linesize[1] = frame->linesize[2] = aligned((width + 1) / 2);
  frame->data[0] = frame->buf[0]->data;
  frame->data[1] = frame->data[0] + std::size_t(frame->linesize[0]) * std::size_t(height);
  frame->data[2] = frame->data[1] + std::size_t(frame->linesize[1]) * std::size_t((height + 1) / 2);
  return frame;
}

// A new frame on the decoded picture's bytes and nothing else of it: the
// decoder's picture type would otherwise force the encoder's frame types.
NativeResult<Frame> encoder_frame_of(const AVFrame* decoded) {
  Frame frame(av_frame_alloc());
  if (!frame) return failed();
  frame->format = decoded->format;
  frame->width = decoded->width;
  frame->height = decoded->height;
  for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
    frame->data[i] = decoded->data[i];
    frame->linesize[i] = decoded->linesize[i];
    if (decoded->buf[i] == nullptr) continue;
    frame->buf[i] = av_buffer_ref(decoded->buf[i]);
    if (frame->buf[i] == nullptr) return failed();
  }
  return frame;
}

// Decoded pictures the planar path draws on: 4:2:0 in studio range, the form
// the BGRA path's conversions assume and the encoder takes.
bool drawable_planes(const AVFrame* f) {
  return f->format == AV_PIX_FMT_YUV420P && f->color_range != AVCOL_RANGE_JPEG && f->width > 0 && f->height > 0;
}

image::Yuv420View planes_of(const AVFrame* f) {
  const int cw = (f->width + 1) / 2, ch = (f->height + 1) / 2;
  return {{f->data[0], f->linesize[0], f->width, f->height}, {f->data[1], f->linesize[1], cw, ch},
          {f->data[2], f->linesize[2], cw, ch}};
}

image::Yuv420Surface surface_of(AVFrame* f) {
  const int cw = (f->width + 1) / 2, ch = (f->height + 1) / 2;
  return {{f->data[0], f->linesize[0], f->width, f->height}, {f->data[1], f->linesize[1], cw, ch},
          {f->data[2], f->linesize[2], cw, ch}};
}

// Closes a stage's queue and joins its thread on every way out.
struct StageJoiner {
  std::thread& thread;
  std::function<void()> close;
  ~StageJoiner() {
    close();
    thread.join();
  }
};

}  // namespace

NativeResult<std::unique_ptr<AvEditVideoStream>> AvEditVideoStream::open(const video_edit_exporter::RenderJob& job,
                                                                          AvMp4Output& output) {
  std::unique_ptr<AvEditVideoStream> video(new AvEditVideoStream);
  const BuiltComposition& built = *job.composition;
  video->built_ = &built;
  video->source_path_ = job.source_path;
  video->camera_path_ = job.camera_path;
  video->output_ = &output;
  if (built.instruction) {
    video->width_ = static_cast<int>(built.render_size.width);
    video->height_ = static_cast<int>(built.render_size.height);
  } else {
    video->width_ = static_cast<int>(built.screen.width);
    video->height_ = static_cast<int>(built.screen.height);
  }
  const int fps = built.frames_per_second;
  video->frame_count_ = (built.plan.duration_ms * fps + 999) / 1000;
  auto encoder = open_video_encoder(job.codec, video->width_, video->height_, fps, output.format());
  if (!encoder) return std::unexpected(encoder.error());
  video->encoder_ = std::move(*encoder);
  video->stream_ = avformat_new_stream(output.format(), nullptr);
  if (video->stream_ == nullptr ||
      avcodec_parameters_from_context(video->stream_->codecpar, video->encoder_.get()) < 0)
    return failed();
  video->stream_->time_base = video->encoder_->time_base;
  if (!built.instruction) {
    // The stored picture is kept, so the viewer turns it as the source did.
    const auto& t = built.screen.transform;
    auto* matrix = reinterpret_cast<std::int32_t*>(
        av_stream_new_side_data(video->stream_, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
    if (matrix == nullptr) return failed();
    const double fixed = 65536.0;
    const std::int32_t values[9] = {static_cast<std::int32_t>(t.a * fixed), static_cast<std::int32_t>(t.b * fixed), 0,
                                    static_cast<std::int32_t>(t.c * fixed), static_cast<std::int32_t>(t.d * fixed), 0,
                                    static_cast<std::int32_t>(t.tx * fixed), static_cast<std::int32_t>(t.ty * fixed),
                                    1 << 30};
    std::memcpy(matrix, values, sizeof values);
  }

  if (!video->packet_) return failed();
  return video;
}

AvEditVideoStream::~AvEditVideoStream() = default;

NativeResult<void> AvEditVideoStream::drain() {
  const std::int64_t last = av_rescale_q(frame_count_ - 1, encoder_->time_base, stream_->time_base);
  const std::int64_t end = av_rescale_q(built_->plan.duration_ms, AVRational{1, 1000}, stream_->time_base);
  while (true) {
    const int r = avcodec_receive_packet(encoder_.get(), packet_.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
    if (r < 0) return failed();
    av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
    // The last frame lasts only to the planned end, so the file's length is the plan's.
    if (packet_->pts == last && end > last) packet_->duration = end - last;
    packet_->stream_index = stream_->index;
    if (auto written = output_->write(packet_.get()); !written) return written;
  }
}

NativeResult<void> AvEditVideoStream::write_frames(
    const std::function<NativeResult<void>(std::int64_t)>& audio_until) {
  const BuiltComposition& built = *built_;
  const int fps = built.frames_per_second;
  const auto frame_ms = [fps](std::int64_t i) { return static_cast<double>(i) * 1000.0 / fps; };

  auto screen = AvVideoFeed::open(source_path_, 0);
  if (!screen) return std::unexpected(screen.error());
  std::unique_ptr<AvVideoFeed> camera;
  if (built.camera_ranges && camera_path_) {
    auto opened = AvVideoFeed::open(*camera_path_, 0);
    if (!opened) return std::unexpected(opened.error());
    camera = std::move(*opened);
  }

  // Without an instruction, or with one that only crops, zooms and redacts,
  // frames stay in 4:2:0 from the decoder to the encoder.
  const bool planar = !built.instruction || video_edit::draws_on_planes(*built.instruction);

  Handover<DecodedFrame> queue;
  std::thread decoder([&, screen_feed = std::move(*screen)] {
    std::size_t k = 0;
    const auto& insertions = built.plan.insertions;
    for (std::int64_t i = 0; i < frame_count_; ++i) {
      const double t = frame_ms(i);
      while (k + 1 < insertions.size() &&
             t >= static_cast<double>(insertions[k].output_start_ms + insertions[k].output_duration_ms))
        ++k;
      const auto& clip = insertions[k];
      DecodedFrame frame{i, nullptr, nullptr, nullptr};
      const double at = source_ms(clip.source_range, clip.output_start_ms, clip.output_duration_ms, t);
      if (planar) {
        auto decoded = screen_feed->decoded_at_or_before(at);
        if (!decoded) return queue.close(decoded.error());
        if (drawable_planes(decoded->get())) frame.planes = std::move(*decoded);
      }
      if (!frame.planes) {
        auto shown = screen_feed->at_or_before(at);
        if (!shown) return queue.close(shown.error());
        frame.screen = std::move(*shown);
      }
      if (camera) {
        // A camera recording with no decodable frame for this time leaves the
        // camera out of this frame; the screen alone decides whether it can be drawn.
        const TimeRangeMs& range = (*built.camera_ranges)[k];
        auto cam = camera->at_or_before(source_ms(range, clip.output_start_ms, clip.output_duration_ms, t));
        if (cam) frame.camera = std::move(*cam);
      }
      if (!queue.push(std::move(frame))) return;
    }
    queue.close();
  });
  StageJoiner decoder_joiner{decoder, [&] { queue.close(); }};

  // Composing runs on its own thread between decoding and encoding, so the
  // three overlap; each frame is split into bands besides.
  video_edit::VideoEffectCompositor compositor(platform::usable_cores());
  if (built.instruction)
    compositor.render_context_changed(std::make_shared<video_edit::VideoCompositionRenderContext>(width_, height_));
  image::BandPool bands(platform::usable_cores());
  video_edit::PlanarScratch scratch;
  BufferPool pictures(av_buffer_pool_init(picture_bytes(width_, height_), av_buffer_alloc));
  if (!pictures) return failed();
  Handover<ComposedFrame> composed_queue;
  const auto compose = [&](DecodedFrame& frame) -> NativeResult<Frame> {
    const auto composition_failed = [] { return failed(VideoEditExportError::compositionFailed); };
    if (frame.planes && !built.instruction) {
      if (frame.planes->width != width_ || frame.planes->height != height_) return composition_failed();
      return encoder_frame_of(frame.planes.get());
    }
    auto out = pooled_frame(pictures.get(), width_, height_);
    if (!out) return out;
    if (frame.planes) {
      if (!video_edit::compose_on_planes(*built.instruction, recording::MediaTime::make(frame.index, built.frames_per_second),
                                         planes_of(frame.planes.get()), surface_of(out->get()), scratch, &bands))
        return composition_failed();
      return out;
    }
    std::optional<image::Image> drawn;
    if (built.instruction) {
      video_edit::VideoCompositionRequest request;
      request.instruction = built.instruction.get();
      request.composition_time = recording::MediaTime::make(frame.index, built.frames_per_second);
      request.source_frames[video_edit_exporter::kScreenTrackId] = frame.screen.get();
      if (frame.camera) request.source_frames[video_edit_exporter::kCameraTrackId] = frame.camera.get();
      auto composed = compositor.start_request(request);
      if (!composed) return composition_failed();
      drawn = std::move(*composed);
    }
    const image::Image& picture = drawn ? *drawn : *frame.screen;
    if (picture.width() != width_ || picture.height() != height_) return composition_failed();
    AVFrame* f = out->get();
    image::to_yuv420(picture, {f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2], f->linesize[2]},
                     &bands);
    return out;
  };
  std::thread composer([&] {
    while (auto frame = queue.pop()) {
      const std::int64_t index = frame->index;
      auto picture = compose(*frame);
      // A composed frame lets its source go at once, back to the decoder's pool.
      frame.reset();
      if (!picture) {
        queue.close();
        return composed_queue.close(picture.error());
      }
      if (!composed_queue.push({index, std::move(*picture)})) return queue.close();
    }
    composed_queue.close(queue.failure());
  });
  StageJoiner composer_joiner{composer, [&] {
                                composed_queue.close();
                                queue.close();
                              }};

  std::int64_t written = 0;
  while (auto frame = composed_queue.pop()) {
    if (auto audio = audio_until(static_cast<std::int64_t>(frame_ms(frame->index))); !audio) return audio;
    frame->picture->pts = frame->index;
    if (avcodec_send_frame(encoder_.get(), frame->picture.get()) < 0) return failed();
    frame->picture.reset();
    if (auto done = drain(); !done) return done;
    ++written;
  }
  if (const auto failure = composed_queue.failure()) return std::unexpected(*failure);
  if (const auto failure = queue.failure()) return std::unexpected(*failure);
  if (written != frame_count_) return failed();
  if (avcodec_send_frame(encoder_.get(), nullptr) < 0) return failed();
  return drain();
}

}  // namespace velmora::native::linux_platform::media
