#include "linux/media/av_edit_video_stream.h"

#include <sched.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "image/yuv420.h"
#include "video_edit/video_effect_compositor.h"


namespace velmora::native::linux_platform::media {
namespace {

using cli::NativeFailure;
using cli::NativeResult;
using video_edit::VideoEditExportError;
using video_edit_exporter::BuiltComposition;
using video_edit_exporter::TimeRangeMs;

std::unexpected<NativeFailure> failed(VideoEditExportError e = VideoEditExportError::exportFailed) {
  return std::unexpected(NativeFailure{e});
}

// Frames decoded ahead of the encoder: enough to keep both busy, few enough
// that a 4K source holds little memory.
constexpr std::size_t kQueuedFrames = 4;

// The processors this process may run on (fewer than the machine's under
// taskset or a container's CPU set), so the compositor's bands do not
// outnumber them.
unsigned worker_threads() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  return std::max(1u, std::thread::hardware_concurrency());
}

double source_ms(const TimeRangeMs& source, std::int64_t output_start, std::int64_t output_duration, double t) {
  return static_cast<double>(source.start_ms) +
         (t - static_cast<double>(output_start)) * static_cast<double>(source.duration_ms) /
             static_cast<double>(output_duration);
}

struct DecodedFrame {
  std::int64_t index = 0;
  std::shared_ptr<const image::Image> screen;
  std::shared_ptr<const image::Image> camera;
};

// A frame ready for the encoder: the composed picture, or the source frame
// itself when the render has no instruction.
struct ComposedFrame {
  std::int64_t index = 0;
  std::shared_ptr<const image::Image> screen;
  std::optional<image::Image> composed;
  const image::Image& picture() const { return composed ? *composed : *screen; }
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
      DecodedFrame frame{i, nullptr, nullptr};
      auto shown = screen_feed->at_or_before(source_ms(clip.source_range, clip.output_start_ms, clip.output_duration_ms, t));
      if (!shown) return queue.close(shown.error());
      frame.screen = std::move(*shown);
      if (camera) {
        const TimeRangeMs& range = (*built.camera_ranges)[k];
        auto cam = camera->at_or_before(source_ms(range, clip.output_start_ms, clip.output_duration_ms, t));
        if (!cam) return queue.close(cam.error());
        frame.camera = std::move(*cam);
      }
      if (!queue.push(std::move(frame))) return;
    }
    queue.close();
  });
  StageJoiner decoder_joiner{decoder, [&] { queue.close(); }};

  // Composing runs on its own thread between decoding and encoding, so the
  // three overlap; the compositor splits each frame into bands besides.
  video_edit::VideoEffectCompositor compositor(worker_threads());
  if (built.instruction)
    compositor.render_context_changed(std::make_shared<video_edit::VideoCompositionRenderContext>(width_, height_));
  Handover<ComposedFrame> composed_queue;
  std::thread composer([&] {
    while (auto frame = queue.pop()) {
      // A composed frame lets its source go at once, back to the decoder's pool.
      ComposedFrame out{frame->index, built.instruction ? nullptr : frame->screen, std::nullopt};
      if (built.instruction) {
        video_edit::VideoCompositionRequest request;
        request.instruction = built.instruction.get();
        request.composition_time = recording::MediaTime::make(frame->index, fps);
        request.source_frames[video_edit_exporter::kScreenTrackId] = frame->screen.get();
        if (frame->camera) request.source_frames[video_edit_exporter::kCameraTrackId] = frame->camera.get();
        auto drawn = compositor.start_request(request);
        if (!drawn) {
          queue.close();
          return composed_queue.close(NativeFailure{VideoEditExportError::compositionFailed});
        }
        out.composed = std::move(*drawn);
      }
      if (!composed_queue.push(std::move(out))) return queue.close();
    }
    composed_queue.close(queue.failure());
  });
  StageJoiner composer_joiner{composer, [&] {
                                composed_queue.close();
                                queue.close();
                              }};

  Frame yuv(av_frame_alloc());
  if (!yuv) return failed();
  yuv->format = AV_PIX_FMT_YUV420P;
  yuv->width = width_;
  yuv->height = height_;
  if (av_frame_get_buffer(yuv.get(), 0) < 0) return failed();

  std::int64_t written = 0;
  while (auto frame = composed_queue.pop()) {
    if (auto audio = audio_until(static_cast<std::int64_t>(frame_ms(frame->index))); !audio) return audio;
    const image::Image* picture = &frame->picture();
    if (picture->width() != width_ || picture->height() != height_) return failed(VideoEditExportError::compositionFailed);

    // The encoder copies each picture it takes, so one frame serves them all;
    // make_writable allocates afresh only while it still holds a reference.
    if (av_frame_make_writable(yuv.get()) < 0) return failed();
    image::to_yuv420(*picture, {yuv->data[0], yuv->linesize[0], yuv->data[1], yuv->linesize[1], yuv->data[2],
                                yuv->linesize[2]});
    yuv->pts = frame->index;
    if (avcodec_send_frame(encoder_.get(), yuv.get()) < 0) return failed();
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
