/*
 * Writes one recording segment: screen pictures, an optional camera track and up to two audio
 * lanes go through one media writer. Samples from the capture stream and the microphone are posted
 * to queue_, where the timing state, waiting samples and first error are handled. The first
 * accepted screen sample fixes the epoch; video is placed on a frame grid counted from it, and
 * audio is offset from it. A heartbeat repeats the last picture while the screen is silent. create
 * comes first, attach starts the samples, and finish or cancel closes the writer.
 */
#include "recording/camera_composite_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <thread>

#include "core/log.h"
#include "recording/recording_errors.h"

namespace velmora::native::recording {
namespace {

using std::chrono::nanoseconds;
using std::chrono::steady_clock;

// Bits for one pixel of one frame, and the limits in bits per second that camera_bit_rate clamps
// to.
struct BitRateRule {
  double bits_per_pixel;
  std::int64_t minimum;
  std::int64_t maximum;
};

BitRateRule bit_rate_rule(VideoCodec codec, RecordingQuality quality) {
  const bool high = quality == RecordingQuality::high;
  if (codec == VideoCodec::hevc) return high ? BitRateRule{0.1, 3'000'000, 40'000'000} : BitRateRule{0.065, 1'500'000, 24'000'000};
  return high ? BitRateRule{0.16, 4'000'000, 60'000'000} : BitRateRule{0.1, 2'000'000, 35'000'000};
}

// Rounds to the nearest millisecond, so 1.2346 s gives 1235. A non-numeric time counts as 0.
std::int64_t rounded_ms(const MediaTime& t) {
  if (!t.is_numeric()) return 0;
  return static_cast<std::int64_t>(std::round(t.seconds() * 1000.0));
}

// The guard comes before the cast, as a negative count would become a huge unsigned number. Parts
// of a millisecond are cut off: 1,999,999 ns gives 1.
std::uint64_t elapsed_ms(steady_clock::time_point from, steady_clock::time_point to) {
  if (to < from) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<nanoseconds>(to - from).count() / 1'000'000);
}

// The pause between two tries when the writer has no room, for queued audio and for the closing
// frame alike.
constexpr auto kAudioDrainDelay = std::chrono::milliseconds(5);
// How long finish keeps trying to write held-back audio before it fails the segment.
constexpr auto kFinishDrainLimit = std::chrono::milliseconds(500);
// The encoder may still hold half a second of repeats when the stop comes, and
// on a busy machine draining them takes longer than the encoder's busy moment
// above; the file's finish waits for them all anyway. Only a stalled encoder
// reaches this bound.
constexpr auto kClosingFrameLimit = std::chrono::seconds(10);

}  // namespace

// Pixels times frame rate times bits per pixel, held within the rule's limits. 1920 x 1080 at 30
// fps in high-quality HEVC gives 6,220,800. 640 x 480 at 30 fps in HEVC below high quality gives
// 599,040, which is raised to 1,500,000.
std::int64_t camera_bit_rate(std::int32_t width, std::int32_t height, std::int32_t frame_rate, VideoCodec codec,
                             RecordingQuality quality) {
  double pixels = std::trunc(static_cast<double>(width) * static_cast<double>(height));
  if (pixels <= 0) pixels = 1;
  const double rate = frame_rate >= 2 ? frame_rate : 1;
  const BitRateRule rule = bit_rate_rule(codec, quality);
  const auto bits = static_cast<std::int64_t>(std::round(pixels * rate * rule.bits_per_pixel));
  return std::clamp(bits, rule.minimum, rule.maximum);
}

// An empty tag that the constructor demands; code that cannot name it cannot call the constructor
// and has to go through create.
struct CameraCompositeRecorder::Private {};

// host_now reads clock_, so the class must declare clock_ before created_at_host_time_: members
// are set up in the order of declaration. At 30 fps the heartbeat interval is 33,333,333 ns.
CameraCompositeRecorder::CameraCompositeRecorder(Private, const RecordingSegmentSettings& settings,
                                                 SegmentInputs inputs, std::shared_ptr<const HostClock> clock)
    : camera_(std::move(inputs.camera)),
      microphone_(std::move(inputs.microphone)),
      health_(std::move(inputs.health)),
      failure_handler_(std::move(inputs.failure_handler)),
      clock_(std::move(clock)),
      failure_error_(recording_failed()),
      frame_interval_(MediaTime::make(1, settings.frame_rate)),
      configured_frame_rate_(settings.frame_rate),
      heartbeat_interval_(1'000'000'000 / (settings.frame_rate >= 2 ? settings.frame_rate : 1)),
      created_at_host_time_(host_now()) {}

protocol::NativeResult<std::unique_ptr<CameraCompositeRecorder>> CameraCompositeRecorder::create(
    const std::string& output_path, const SegmentVideoPlan& plan, const RecordingSegmentSettings& settings,
    SegmentInputs inputs, const MediaWriterFactory& make_writer, std::shared_ptr<const HostClock> clock) {
  // Checked before the object is built, because the frame interval is one over this rate.
  if (settings.frame_rate < 1) return std::unexpected(protocol::NativeFailure{recording_failed()});
  // Both camera values are read here because inputs is moved away in the next statement.
  const bool has_camera = inputs.camera != nullptr;
  const std::optional<models::Size> camera_size = inputs.camera_pixel_size;
  std::unique_ptr<CameraCompositeRecorder> r(
      new CameraCompositeRecorder(Private{}, settings, std::move(inputs), std::move(clock)));

  auto writer = make_writer(output_path);
  if (!writer) return std::unexpected(protocol::NativeFailure{protocol::UnexpectedError{"the segment file could not be created"}});
  r->writer_ = std::move(*writer);
  // A camera without a size cannot have a track: its first frame will fail
  // the segment, and then with the camera's own error.
  if (has_camera && !camera_size) r->failure_error_ = camera_unavailable();

  auto screen = r->writer_->add_video_track({settings.codec, plan.output_width, plan.output_height,
                                             plan.average_bit_rate, settings.frame_rate});
  // Only a refused screen track is reported as a missing codec; the other tracks give
  // failure_error_.
  if (!screen) return std::unexpected(protocol::NativeFailure{codec_unavailable()});
  r->video_track_ = *screen;
  if (has_camera && camera_size) {
    const auto w = static_cast<std::int32_t>(camera_size->width), h = static_cast<std::int32_t>(camera_size->height);
    r->camera_track_ = r->writer_->add_video_track(
        {settings.codec, w, h, camera_bit_rate(w, h, settings.frame_rate, settings.codec, settings.quality),
         settings.frame_rate});
    if (!r->camera_track_) return std::unexpected(protocol::NativeFailure{r->failure_error_});
  }
  // Without a track the lane is off: append_audio drops its samples after telling health_ of them.
  if (settings.system_audio) {
    r->system_lane_.track = r->writer_->add_audio_track();
    if (!r->system_lane_.track) return std::unexpected(protocol::NativeFailure{r->failure_error_});
  }
  if (settings.microphone) {
    r->microphone_lane_.track = r->writer_->add_audio_track();
    if (!r->microphone_lane_.track) return std::unexpected(protocol::NativeFailure{r->failure_error_});
  }
  // The raw pointer stays good when the unique_ptr is handed to the caller, and the destructor
  // removes the observer before the writer goes. The observer posts to the queue because the
  // encoder thread may call it, while the frame state is handled on the queue.
  CameraCompositeRecorder* self = r.get();
  r->writer_->set_readiness_observer([self] {
    self->post([self] {
      if (self->observing_readiness_) self->drain_pending_video();
    });
  });
  return r;
}

// The order matters. The microphone is stopped first, then closing_ turns the tasks still waiting
// on queue_ into no-ops. The system audio queue is emptied next, and the writer goes last because
// those tasks use it.
CameraCompositeRecorder::~CameraCompositeRecorder() {
  // Only our own handler: the next segment's recorder may have installed its own.
  if (microphone_ && microphone_attached_) microphone_->clear_sample_handler();
  queue_.sync([this] {
    closing_ = true;
    cancel_heartbeat();
  });
  system_audio_queue_.sync([] {});
  // The encoder thread may still announce readiness; after this it cannot.
  if (writer_) writer_->set_readiness_observer(nullptr);
  writer_.reset();
}

// closing_ is tested when the task runs, not when it is posted, so tasks already waiting are
// dropped as well.
void CameraCompositeRecorder::post(std::function<void()> task) {
  queue_.post([this, task = std::move(task)] {
    if (!closing_) task();
  });
}

// Without a clock reading the time is invalid. The duration, closing-frame and heartbeat code test
// is_numeric before using it.
MediaTime CameraCompositeRecorder::host_now() const {
  const auto ns = clock_->now_nanoseconds();
  return ns ? MediaTime::from_nanoseconds(*ns) : MediaTime::invalid();
}

// ---- attach, detach, measures, finish, cancel ----

protocol::NativeResult<void> CameraCompositeRecorder::attach(ScreenCaptureStream& stream) {
  // A type is noted only once the stream has accepted it. If the audio output is refused after the
  // screen was added, detach can still remove the screen.
  if (auto added = stream.add_output(StreamOutputType::screen, this); !added) return added;
  queue_.sync([this] { attached_types_.push_back(StreamOutputType::screen); });
  if (system_lane_.track) {
    if (auto added = stream.add_output(StreamOutputType::audio, this); !added) return added;
    queue_.sync([this] { attached_types_.push_back(StreamOutputType::audio); });
  }
  if (microphone_) {
    microphone_attached_ = microphone_->set_sample_handler([this](const AudioBufferPtr& buffer) {
      post([this, buffer] { append_audio(buffer, RecordingAudioLane::microphone); });
    });
  }
  return {};
}

// Stops the sources first, then waits for what they had already sent, and times each of the four
// steps.
RecordingDetachTiming CameraCompositeRecorder::detach(ScreenCaptureStream& stream) {
  RecordingDetachTiming timing;
  auto t0 = steady_clock::now();
  if (microphone_ && microphone_attached_) microphone_->clear_sample_handler();
  microphone_attached_ = false;
  auto t1 = steady_clock::now();
  std::vector<StreamOutputType> types;
  // The swap leaves the list empty, so a second detach finds no outputs to remove.
  queue_.sync([&] { types.swap(attached_types_); });
  for (StreamOutputType type : types) (void)stream.remove_output(type, this);
  auto t2 = steady_clock::now();
  // This queue must be emptied before queue_, because its tasks post to queue_. In the other order
  // the last audio buffers could land after the final wait.
  system_audio_queue_.sync([] {});
  auto t3 = steady_clock::now();
  queue_.sync([] {});
  auto t4 = steady_clock::now();
  timing.microphone_stop_ms = elapsed_ms(t0, t1);
  timing.output_removal_ms = elapsed_ms(t1, t2);
  timing.audio_drain_ms = elapsed_ms(t2, t3);
  timing.writer_queue_drain_ms = elapsed_ms(t3, t4);
  return timing;
}

// Takes the longer of the written picture span and the host time since the first sample. With
// pictures up to 4.9 s and 5.0 s on the clock the answer is 5.0 s. It is zero before the first
// screen sample, and stops growing once finish or cancel has set the end time.
MediaTime CameraCompositeRecorder::recorded_duration() {
  MediaTime result = MediaTime::zero();
  queue_.sync([&] {
    const MediaTime end = ended_at_host_time_ ? *ended_at_host_time_ : host_now();
    if (!first_video_time_ || !first_video_time_->is_numeric()) return;
    MediaTime video = MediaTime::zero();
    if (last_video_time_ && last_video_time_->is_numeric() && *last_video_time_ >= *first_video_time_)
      video = *last_video_time_ - *first_video_time_;
    MediaTime host = MediaTime::zero();
    if (first_host_time_ && first_host_time_->is_numeric() && end.is_numeric() && end >= *first_host_time_)
      host = end - *first_host_time_;
    result = maximum(video, host);
  });
  return result;
}

// Empty until the first screen sample has been accepted; the value is that sample's own timestamp.
std::optional<std::uint64_t> CameraCompositeRecorder::epoch_host_time_nanoseconds() {
  std::optional<std::uint64_t> epoch;
  queue_.sync([&] {
    if (first_host_time_) epoch = RecordingHostClock::nanoseconds(*first_host_time_);
  });
  return epoch;
}

// Does its work on queue_ and blocks the caller until a result is set. The tasks use done by
// reference, which holds only because this function waits for them. It must not be called from
// queue_ itself, which would then wait for its own task.
protocol::NativeResult<void> CameraCompositeRecorder::finish() {
  std::promise<protocol::NativeResult<void>> done;
  auto result = done.get_future();
  post([this, &done] {
    // Setting the end time freezes recorded_duration, keeps drain_pending_video from writing more,
    // and gives the closing frame its slot.
    ended_at_host_time_ = host_now();
    cancel_heartbeat();
    append_closing_frame(steady_clock::now() + kClosingFrameLimit);
    // One busy moment of an encoder must not fail the stop: wait for room a
    // little before giving up on held-back audio.
    const auto limit = steady_clock::now() + kFinishDrainLimit;
    // Comes after the closing frame, which may have waited for room. A frame still parked is
    // dropped here.
    stop_video_readiness_observation();
    for (;;) {
      drain_audio(RecordingAudioLane::system);
      drain_audio(RecordingAudioLane::microphone);
      if (terminal_error_ || (system_lane_.pending.empty() && microphone_lane_.pending.empty())) break;
      if (steady_clock::now() >= limit) break;
      std::this_thread::sleep_for(kAudioDrainDelay);
    }
    // fail keeps an earlier error, so this stage counts only when nothing went wrong before.
    if (!system_lane_.pending.empty() || !microphone_lane_.pending.empty()) fail("finish-audio-backpressure");
    if (terminal_error_) return done.set_value(std::unexpected(protocol::NativeFailure{*terminal_error_}));
    // No screen sample was ever accepted, so writing never started and there is no file to finish.
    if (!first_video_time_) {
      writer_->cancel_writing();
      return done.set_value(std::unexpected(protocol::NativeFailure{failure_error_}));
    }
    writer_->mark_finished(video_track_);
    if (camera_track_) writer_->mark_finished(*camera_track_);
    if (system_lane_.track) writer_->mark_finished(*system_lane_.track);
    if (microphone_lane_.track) writer_->mark_finished(*microphone_lane_.track);
    writer_->finish_writing([this, &done] {
      // On the encoder thread: the verdict and the summary go back to the queue.
      queue_.post([this, &done] {
        if (writer_->status() != MediaWriterStatus::completed)
          return done.set_value(std::unexpected(protocol::NativeFailure{failure_error_}));
        report_aggregate_diagnostics();
        done.set_value({});
      });
    });
  });
  return result.get();
}

// On a machine too busy to encode every frame the last picture written can lie
// well before the end, and the file would be shorter than the time it covers:
// the newest screen takes the slot of the end, as a late repeat does.
void CameraCompositeRecorder::append_closing_frame(steady_clock::time_point limit) {
  if (terminal_error_ || !first_host_time_ || !last_screen_snapshot_ || !last_video_time_ || !ended_at_host_time_)
    return;
  if (!ended_at_host_time_->is_numeric() || *ended_at_host_time_ < *first_host_time_) return;
  const auto slot = RecordingFrameTimeline::presentation_time(*ended_at_host_time_, *first_host_time_, frame_interval_);
  // The slot must lie after the last picture, or times would repeat. At 30 fps, with the last
  // picture in slot 144 (4.8 s) and the end at 5.0 s, the screen is written once more in slot 150.
  if (!slot || !(*slot > *last_video_time_)) return;
  const auto ready = [this] {
    return writer_->is_ready(video_track_) && (!camera_track_ || writer_->is_ready(*camera_track_));
  };
  // Blocks the queue while it waits, and gives up early when the writer is no longer writing.
  while (!ready() && writer_->status() == MediaWriterStatus::writing && steady_clock::now() < limit)
    std::this_thread::sleep_for(kAudioDrainDelay);
  // Room is tested again because the wait can also end by time or by the writer's state.
  // append_frame would then only park the picture.
  if (ready() && append_frame(last_screen_snapshot_, *slot)) last_video_time_ = *slot;
}

// The failure is signalled after the sync, when the writer has already been cancelled.
void CameraCompositeRecorder::cancel() {
  queue_.sync([this] {
    ended_at_host_time_ = host_now();
    cancel_heartbeat();
    stop_video_readiness_observation();
    writer_->cancel_writing();
  });
  signals_.did_fail(recording_failed());
}

// With the flag down, later readiness announcements do nothing; the parked frame is discarded
// unwritten.
void CameraCompositeRecorder::stop_video_readiness_observation() {
  observing_readiness_ = false;
  pending_video_frame_.reset();
}

// ---- video path ----

void CameraCompositeRecorder::did_output_screen(ScreenSample sample) {
  post([this, sample = std::move(sample)] {
    if (!terminal_error_) append_video(sample);
  });
}

void CameraCompositeRecorder::did_output_audio(AudioBufferPtr buffer) {
  // Empty buffers stop here, since append_audio uses the pointer without a test.
  if (!buffer || buffer->frame_count() <= 0) return;
  system_audio_queue_.post([this, buffer = std::move(buffer)] {
    post([this, buffer] { append_audio(buffer, RecordingAudioLane::system); });
  });
}

// Places the sample on the frame grid, repeats the previous picture across a gap, then writes the
// new one. A missing image is ignored, but a bad timestamp or an unusable picture fails the
// segment.
void CameraCompositeRecorder::append_video(const ScreenSample& sample) {
  if (!sample.image) return;
  const MediaTime pts = sample.pts;
  if (!pts.is_numeric()) return fail("screen-timestamp");
  // The first sample becomes time zero of the file. Its timestamp also serves as the host start
  // time, from which host_now is later measured, so stream timestamps must be on the host clock.
  if (!first_video_time_) {
    if (!writer_->start_writing()) return fail("start-writing");
    source_epoch_ = pts;
    first_video_time_ = MediaTime::zero();
    first_host_time_ = pts;
  }
  // Taken before the new snapshot replaces it, because a gap is filled with the old picture.
  const MediaPicturePtr previous = last_screen_snapshot_;
  if (!source_epoch_) return fail("screen-snapshot");
  const auto grid = RecordingFrameTimeline::presentation_time(pts, *source_epoch_, frame_interval_);
  if (!grid) return fail("screen-snapshot");
  const MediaTime t = *grid;
  MediaPicturePtr snapshot = make_screen_snapshot(*sample.image);
  if (!snapshot) return fail("screen-snapshot");
  // Noted even if the sample is not written below: the heartbeat measures the silence of the
  // stream, not of the file.
  last_source_video_time_ = t;

  if (previous && last_video_time_ && last_video_time_->is_numeric() && frame_interval_ > MediaTime::zero()) {
    MediaTime next = *last_video_time_ + frame_interval_;
    // At most three slots are filled. If the last picture is in slot 30 and the new one belongs in
    // slot 36, slots 31 to 33 get the old picture and slots 34 and 35 stay empty.
    for (int filled = 0; filled < 3 && next < t; ++filled, next = next + frame_interval_) {
      if (!append_frame(previous, next)) {
        // The new picture is not written now, but it is kept for the heartbeat to repeat.
        last_screen_snapshot_ = snapshot;
        return;
      }
      last_video_time_ = next;
    }
  }
  last_screen_snapshot_ = snapshot;
  // A sample that falls less than one interval after the last written picture is not written. Its
  // snapshot is already stored, so the next repeat shows it.
  if (last_video_time_ && last_video_time_->is_numeric() && t < *last_video_time_ + frame_interval_) return;
  // When the first picture has to wait, drain_pending_video later sets the time, starts the
  // heartbeat and signals the start.
  if (!append_frame(snapshot, t)) return;
  last_video_time_ = t;
  start_heartbeat_if_needed();
  signals_.did_start();
}

MediaPicturePtr CameraCompositeRecorder::make_screen_snapshot(const ScreenFrame& frame) {
  // The buffer must hold every row, and a row needs 4 bytes a pixel: 1920 pixels need a stride of
  // at least 7680. This keeps render from being handed a short buffer.
  if (frame.bgrx.size() < static_cast<std::size_t>(frame.stride) * static_cast<std::size_t>(frame.height) ||
      frame.stride < frame.width * 4)
    return nullptr;
  return writer_->render(video_track_, BgrxImage{frame.bgrx.data(), frame.width, frame.height, frame.stride});
}

// Writes the screen picture and the camera picture under one time. False means either that the
// frame was parked for lack of room or that the segment failed. In both cases the caller must
// leave last_video_time_ alone.
bool CameraCompositeRecorder::append_frame(const MediaPicturePtr& screen, const MediaTime& t) {
  // The newest camera frame is taken on each call, so a repeated screen picture can still carry a
  // fresh camera picture.
  CameraFramePtr cam = camera_ ? camera_->latest_frame().frame : nullptr;
  // Both tracks must have room before either is written, so a full camera track cannot leave a
  // screen picture without its partner.
  const bool ready = writer_->is_ready(video_track_) && (!camera_track_ || writer_->is_ready(*camera_track_));
  if (!ready) {
    // At most one frame waits: a stalled encoder never gathers video in memory.
    pending_video_frame_ = PendingVideoFrame{screen, cam, t};
    observe_video_readiness_if_needed();
    return false;
  }
  pending_video_frame_.reset();
  if (!writer_->append_picture(video_track_, screen, t)) {
    fail("append-screen");
    return false;
  }
  ++appended_screen_frame_count_;
  if (health_) health_->wrote_screen_frame();
  return append_camera_frame(cam, t);
}

// Without a camera there is nothing to do and the frame counts as complete. With one, a missing
// track or a missing frame fails the whole segment with the camera's error.
bool CameraCompositeRecorder::append_camera_frame(const CameraFramePtr& cam, const MediaTime& t) {
  if (!camera_) return true;
  if (!camera_track_ || !cam) {
    fail("camera-frame-unavailable", camera_unavailable());
    return false;
  }
  MediaPicturePtr picture =
      writer_->render(*camera_track_, BgrxImage{cam->bgra.data(), cam->width, cam->height, cam->stride});
  if (!picture) {
    fail("allocate-camera-frame");
    return false;
  }
  if (!writer_->append_picture(*camera_track_, picture, t)) {
    fail("append-camera");
    return false;
  }
  ++appended_camera_frame_count_;
  if (!first_camera_time_) first_camera_time_ = t;
  last_camera_time_ = t;
  return true;
}

// The flag keeps one observation going at a time. The posted check matters because room may have
// appeared before the flag was set.
void CameraCompositeRecorder::observe_video_readiness_if_needed() {
  if (observing_readiness_) return;
  observing_readiness_ = true;
  // As a new observation reports the current state at once.
  post([this] {
    if (observing_readiness_) drain_pending_video();
  });
}

// Writes the parked frame once both tracks have room, then does the follow-up that append_video
// skipped when append_frame returned false.
void CameraCompositeRecorder::drain_pending_video() {
  if (terminal_error_ || ended_at_host_time_ || !pending_video_frame_) return;
  if (!writer_->is_ready(video_track_) || (camera_track_ && !writer_->is_ready(*camera_track_))) return;
  // Moved out and cleared first, so the slot is free whatever the writes below return.
  PendingVideoFrame frame = std::move(*pending_video_frame_);
  pending_video_frame_.reset();
  if (!writer_->append_picture(video_track_, frame.picture, frame.presentation_time)) return fail("append-screen");
  ++appended_screen_frame_count_;
  if (health_) health_->wrote_screen_frame();
  if (!append_camera_frame(frame.camera, frame.presentation_time)) return;
  // Advanced only now, since a parked frame does not count as written. Later repeats start from
  // this time.
  last_video_time_ = frame.presentation_time;
  start_heartbeat_if_needed();
  signals_.did_start();
}

void CameraCompositeRecorder::start_heartbeat_if_needed() {
  // The token is set while a heartbeat runs, so later frames do not start a second one.
  if (heartbeat_token_) return;
  // The first tick comes at once: the first frame can be written well after
  // its capture (the encoder's first picture), and a stream that has been
  // silent since then is caught up before its next sample, which repeats at
  // most three frames itself.
  heartbeat_next_ = steady_clock::now();
  schedule_heartbeat();
}

// The delay runs to the planned time of the tick. As the plan advances by whole intervals, a late
// tick does not shift the rhythm; a time already past gives a delay of zero.
void CameraCompositeRecorder::schedule_heartbeat() {
  const auto delay = std::max(nanoseconds(0), std::chrono::duration_cast<nanoseconds>(heartbeat_next_ - steady_clock::now()));
  heartbeat_token_ = queue_.post_after(delay, [this] {
    // post_after goes around post, so closing_ is tested here. An empty token means that the
    // heartbeat was cancelled.
    if (closing_ || !heartbeat_token_) return;
    heartbeat_next_ += heartbeat_interval_;
    // The next tick is set before the picture is written. If the write fails, fail then cancels
    // that tick; in the other order the heartbeat would start again after the failure.
    schedule_heartbeat();
    append_heartbeat_frame();
  });
}

void CameraCompositeRecorder::cancel_heartbeat() {
  if (heartbeat_token_) queue_.cancel(*heartbeat_token_);
  heartbeat_token_.reset();
}

// Repeats the last picture while the stream sends nothing, using host time in place of sample
// times.
void CameraCompositeRecorder::append_heartbeat_frame() {
  if (terminal_error_ || !first_video_time_ || !last_screen_snapshot_) return;
  const MediaTime now = host_now();
  if (!first_host_time_ || !now.is_numeric() || now < *first_host_time_) return;
  const MediaTime h = *first_video_time_ + (now - *first_host_time_);
  if (!h.is_numeric() || !last_source_video_time_) return;
  // The stream has been silent for two frame intervals.
  if (!(h >= *last_source_video_time_ + frame_interval_ + frame_interval_)) return;
  if (!last_video_time_ || !last_video_time_->is_numeric()) {
    if (append_frame(last_screen_snapshot_, h)) last_video_time_ = h;
    return;
  }
  // A quarter of a frame, as the interval is one over the rate: 1/120 s at 30 fps. It accepts a
  // tick that comes a little early. After a picture at 2.000 s, one at 2.026 s passes although the
  // next slot is at 2.033 s.
  const MediaTime quarter = MediaTime::make(1, frame_interval_.timescale * 4);
  if (!(h + quarter >= *last_video_time_ + frame_interval_)) return;
  // A tick that came late (the queue was busy, or the encoder had no room for
  // the last repeat) must not hold the picture back, nor leave holes: it
  // repeats the picture in every slot up to the present moment, as long as the
  // writer takes them. One repeat per tick would never catch up, and the file
  // would end short of the time it covers.
  const auto present = RecordingFrameTimeline::presentation_time(h, MediaTime::zero(), frame_interval_);
  MediaTime next = *last_video_time_ + frame_interval_;
  // The test above has already approved the first repeat, so the limit is checked only after it.
  // With the last picture in slot 60 and the present in slot 64, slots 61 to 64 are written.
  do {
    if (!append_frame(last_screen_snapshot_, next)) return;
    last_video_time_ = next;
    next = next + frame_interval_;
  } while (present && next <= *present);
}

// ---- audio path ----

void CameraCompositeRecorder::append_audio(const AudioBufferPtr& buffer, RecordingAudioLane which) {
  if (health_) health_->received_audio(*buffer, which);
  // Once the segment has failed nothing more can be written: samples that
  // kept coming would only pile up until the detach.
  if (terminal_error_) return;
  // Audio is dropped until a screen sample has set the epoch, and so are samples dated before it.
  // A buffer stamped 0.3 s after the epoch gets time 0.3 s in the file.
  Lane& l = lane(which);
  if (!source_epoch_ || !l.track) return;
  const MediaTime host = MediaTime::from_nanoseconds(buffer->pts_ns);
  if (!host.is_numeric() || host < *source_epoch_ || buffer->sample_rate <= 0) return;
  const MediaTime p = host - *source_epoch_;
  const protocol::NativeServiceError lane_error =
      which == RecordingAudioLane::microphone ? microphone_unavailable() : recording_failed();
  // Times in a lane must rise strictly; an equal or earlier one fails the segment. The microphone
  // lane reports its own error, the system lane the general recording error.
  if (!p.is_numeric() || p < MediaTime::zero() || (l.last_time && l.last_time->is_numeric() && !(p > *l.last_time)))
    return fail("non-monotonic-audio", lane_error);
  l.last_time = p;
  if (!l.first_time) l.first_time = p;
  // Written directly only when nothing is waiting. Otherwise the new buffer would overtake older
  // ones and break the order of times.
  if (l.pending.empty() && writer_->is_ready(*l.track)) {
    if (!writer_->append_audio(*l.track, buffer, p)) fail("append-audio", lane_error);
    return;
  }
  l.pending.push_back({buffer, p, MediaTime::make(buffer->frame_count(), buffer->sample_rate)});
  const MediaTime queued = queued_audio_duration(l);
  maximum_audio_queue_ms_ = std::max(maximum_audio_queue_ms_, rounded_ms(queued));
  // Bounds the memory held by a stalled writer: past this length of waiting audio the segment
  // fails.
  if (queued > RecordingAudioQueuePolicy::maximum_queued_duration) return fail("audio-backpressure", recording_failed());
  schedule_audio_drain(which);
}

// The span from the first waiting buffer to the end of the last. Buffers at 1.00 s and 1.20 s, the
// last one 0.02 s long, give 0.22 s. Times that cannot be compared give zero.
MediaTime CameraCompositeRecorder::queued_audio_duration(const Lane& l) const {
  if (l.pending.empty()) return MediaTime::zero();
  const MediaTime first = l.pending.front().pts, last = l.pending.back().pts;
  const MediaTime duration = l.pending.back().duration.is_numeric() ? l.pending.back().duration : MediaTime::zero();
  if (!first.is_numeric() || !last.is_numeric() || last < first) return MediaTime::zero();
  return (last - first) + duration;
}

// The flag allows one timer per lane. It is cleared before the drain so that the timer can be set
// again while audio is left and the segment has not failed.
void CameraCompositeRecorder::schedule_audio_drain(RecordingAudioLane which) {
  Lane& l = lane(which);
  if (l.drain_scheduled) return;
  l.drain_scheduled = true;
  queue_.post_after(kAudioDrainDelay, [this, which] {
    if (closing_) return;
    Lane& l = lane(which);
    l.drain_scheduled = false;
    drain_audio(which);
    if (!l.pending.empty() && !terminal_error_) schedule_audio_drain(which);
  });
}

// Writes waiting buffers, oldest first, while the track has room; finish calls it too. A refused
// buffer is already off the list, but the segment fails with it.
void CameraCompositeRecorder::drain_audio(RecordingAudioLane which) {
  Lane& l = lane(which);
  if (!l.track) return;
  while (!l.pending.empty() && writer_->is_ready(*l.track)) {
    PendingAudio next = std::move(l.pending.front());
    l.pending.pop_front();
    if (!writer_->append_audio(*l.track, next.buffer, next.pts)) {
      return fail("drain-audio",
                  which == RecordingAudioLane::microphone ? microphone_unavailable() : recording_failed());
    }
  }
}

// ---- failure and diagnostics ----

void CameraCompositeRecorder::fail(const char* stage, std::optional<protocol::NativeServiceError> error) {
  // The first failure wins: later calls return here, so its error and its log line stand. The
  // heartbeat and the parked frame are stopped before anyone is told.
  if (terminal_error_) return;
  cancel_heartbeat();
  stop_video_readiness_observation();
  // Without an error of its own, the stage takes failure_error_, which create may have set to the
  // camera's error.
  terminal_error_ = error ? *error : failure_error_;
  const auto writer_error = writer_->error();
  const auto underlying = writer_error ? writer_error->underlying : std::nullopt;
  core::log::line("recording-writer-failed",
                  {{"stage", stage},
                   {"status", std::to_string(static_cast<int>(writer_->status()))},
                   {"domain", writer_error ? writer_error->domain : "none"},
                   {"code", std::to_string(writer_error ? writer_error->code : 0)},
                   {"underlyingDomain", underlying ? underlying->first : "none"},
                   {"underlyingCode", std::to_string(underlying ? underlying->second : 0)}});
  if (failure_handler_) failure_handler_();
  signals_.did_fail(*terminal_error_);
}

void CameraCompositeRecorder::report_aggregate_diagnostics() const {
  const std::int64_t video_ms = last_video_time_ ? rounded_ms(*last_video_time_) : 0;
  // The expected count is rate times length: 30 fps over 2,000 ms gives 60, and 58 written
  // pictures make 967 permille. It is at least 1, so the division is defined. The picture at time
  // zero can push the ratio over 1000, hence the cap.
  std::int64_t expected = static_cast<std::int64_t>(std::round(configured_frame_rate_ * (video_ms / 1000.0)));
  if (expected < 2) expected = 1;
  const std::int64_t permille = std::min<std::int64_t>(
      1000, static_cast<std::int64_t>(std::round(static_cast<double>(appended_screen_frame_count_) / expected * 1000.0)));
  const std::int64_t startup = first_host_time_ ? rounded_ms(*first_host_time_ - created_at_host_time_) : 0;
  // Gives the start and end offsets from the video in milliseconds. With video up to 5,000 ms, a
  // lane from 12 ms to 4,960 ms reads "12/40". A lane that got no samples reads "missing".
  auto drift = [video_ms](const std::optional<MediaTime>& first, const std::optional<MediaTime>& last) -> std::string {
    if (!first || !last) return "missing";
    const std::int64_t lead = std::llabs(rounded_ms(*first));
    const std::int64_t tail = last->is_numeric() ? std::llabs(video_ms - rounded_ms(*last)) : 0;
    return std::to_string(lead) + "/" + std::to_string(tail);
  };
  core::log::line("recording-summary",
                  {{"startupMs", std::to_string(startup)},
                   {"videoDeliveryPermille", std::to_string(permille)},
                   {"maxAudioQueueMs", std::to_string(maximum_audio_queue_ms_)},
                   {"systemAudioDriftMs", drift(system_lane_.first_time, system_lane_.last_time)},
                   {"microphoneDriftMs", drift(microphone_lane_.first_time, microphone_lane_.last_time)},
                   {"cameraDriftMs", drift(first_camera_time_, last_camera_time_)},
                   {"screenFrames", std::to_string(appended_screen_frame_count_)},
                   {"cameraFrames", std::to_string(appended_camera_frame_count_)}});
}

}  // namespace velmora::native::recording
