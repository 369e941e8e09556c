#include "linux/screen_stream.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "core/log.h"
#include "linux/screen_stream_grabber.h"
#include "recording/recording_errors.h"

namespace velmora::native::linux_platform {

using recording::ScreenFrame;
using recording::ScreenStreamStopReason;
using recording::StreamCompletion;
using recording::StreamOutput;
using recording::StreamOutputType;

namespace {

protocol::NativeFailure stream_failed() {
  return protocol::NativeServiceError{protocol::NativeErrorCode::recordingFailed, "The screen recording could not be completed.",
                                 true};
}

std::int64_t monotonic_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t interval_ns(const recording::MediaTime& interval) {
  // A frame rate the encoder plan cannot have still gets a sane pace.
  constexpr std::int64_t fallback = 1'000'000'000 / 60;
  if (!interval.is_numeric() || interval.value <= 0) return fallback;
  const double ns = interval.seconds() * 1e9;
  return std::clamp(static_cast<std::int64_t>(ns), std::int64_t{1'000'000}, std::int64_t{1'000'000'000});
}

const char* reason_word(ScreenStreamStopReason reason) {
  switch (reason) {
    case ScreenStreamStopReason::window_closed: return "window-closed";
    case ScreenStreamStopReason::display_lost: return "display-lost";
    case ScreenStreamStopReason::system_audio_lost: return "system-audio-lost";
    case ScreenStreamStopReason::capture_failed: return "capture-failed";
  }
  return "unknown";
}

// At most `limit` frames exist; one comes back to the pool when the last
// holder downstream lets it go, so its buffer is reused without allocating.
class FramePool : public std::enable_shared_from_this<FramePool> {
 public:
  explicit FramePool(int limit) : limit_(std::max(limit, 1)) {}

  std::shared_ptr<ScreenFrame> acquire() {
    std::unique_ptr<ScreenFrame> frame;
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        frame = std::move(free_.back());
        free_.pop_back();
      } else if (made_ < limit_) {
        frame = std::make_unique<ScreenFrame>();
        ++made_;
      } else {
        return nullptr;
      }
    }
    return std::shared_ptr<ScreenFrame>(frame.release(), [pool = shared_from_this()](ScreenFrame* f) {
      std::lock_guard lock(pool->mutex_);
      pool->free_.emplace_back(f);
    });
  }

 private:
  const int limit_;
  std::mutex mutex_;  // guards free_, made_
  std::vector<std::unique_ptr<ScreenFrame>> free_;
  int made_ = 0;
};

}  // namespace

ScreenStream::ScreenStream(recording::ScreenContentFilter filter, recording::StreamConfiguration configuration,
                           std::shared_ptr<recording::ScreenStreamDelegate> delegate,
                           std::shared_ptr<const recording::OverlayWindowRegistry> overlays,
                           std::shared_ptr<const recording::AudioSources> audio,
                           std::shared_ptr<recording::ExcludedScreenArea> covered)
    : filter_(std::move(filter)),
      configuration_(std::move(configuration)),
      delegate_(std::move(delegate)),
      overlays_(std::move(overlays)),
      audio_(std::move(audio)),
      covered_(std::move(covered)),
      wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ScreenStream::~ScreenStream() {
  {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::starting || phase_ == Phase::running) phase_ = Phase::stopping;
  }
  wake();
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
    return;
  }
  thread_.join();
}

protocol::NativeResult<void> ScreenStream::add_output(StreamOutputType type, StreamOutput* output) {
  std::mutex& mutex = type == StreamOutputType::screen ? screen_mutex_ : audio_mutex_;
  StreamOutput*& slot = type == StreamOutputType::screen ? screen_output_ : audio_output_;
  {
    std::lock_guard lock(mutex);
    // One output per type: a second writer would receive half the frames.
    if (slot != nullptr && slot != output) return std::unexpected(stream_failed());
    slot = output;
  }
  if (type == StreamOutputType::screen) output_added_ = true;
  return {};
}

protocol::NativeResult<void> ScreenStream::remove_output(StreamOutputType type, StreamOutput* output) {
  std::mutex& mutex = type == StreamOutputType::screen ? screen_mutex_ : audio_mutex_;
  StreamOutput*& slot = type == StreamOutputType::screen ? screen_output_ : audio_output_;
  // Taking the lock waits for a delivery under way.
  std::lock_guard lock(mutex);
  if (slot != output) return std::unexpected(stream_failed());
  slot = nullptr;
  return {};
}

void ScreenStream::start(StreamCompletion completion) {
  {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::idle && wake_fd_) {
      phase_ = Phase::starting;
      thread_ = std::thread([this, completion = std::move(completion)]() mutable { run(std::move(completion)); });
      return;
    }
  }
  completion(std::unexpected(stream_failed()));
}

void ScreenStream::stop(StreamCompletion completion) {
  {
    std::lock_guard lock(mutex_);
    if ((phase_ == Phase::starting || phase_ == Phase::running) && !stop_completion_) {
      phase_ = Phase::stopping;
      stop_completion_ = std::move(completion);
      wake();
      return;
    }
  }
  completion(std::unexpected(stream_failed()));
}

void ScreenStream::wake() const {
  if (!wake_fd_) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_fd_.get(), &one, sizeof one);
}

void ScreenStream::deliver_audio(recording::AudioBufferPtr buffer) {
  std::lock_guard lock(audio_mutex_);
  if (audio_output_) audio_output_->did_output_audio(std::move(buffer));
}

void ScreenStream::run(StreamCompletion started) {
  auto opened = ScreenStreamGrabber::open(filter_, configuration_, overlays_, covered_);
  if (!opened) {
    finish(std::nullopt);
    return started(std::unexpected(opened.error()));
  }
  std::unique_ptr<ScreenStreamGrabber> grabber = std::move(*opened);
  std::unique_ptr<recording::OpenCapture> audio;
  if (configuration_.captures_audio) {
    auto capture = audio_->open_system_audio({
        .deliver = [this](recording::AudioBufferPtr buffer) { deliver_audio(std::move(buffer)); },
        .lost =
            [this] {
              audio_lost_ = true;
              wake();
            },
    });
    if (!capture) {
      core::log::line("screen-stream-open-failed", {{"call", "system-audio"}});
      grabber.reset();
      finish(std::nullopt);
      return started(std::unexpected(protocol::NativeFailure{recording::system_audio_unavailable()}));
    }
    audio = std::move(*capture);
  }
  {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::starting) phase_ = Phase::running;
  }
  started({});

  auto stopping = [this] {
    std::lock_guard lock(mutex_);
    return phase_ == Phase::stopping;
  };
  const auto pool = std::make_shared<FramePool>(configuration_.queue_depth);
  const std::int64_t interval = interval_ns(configuration_.minimum_frame_interval);
  std::shared_ptr<const ScreenFrame> last;
  std::optional<ScreenStreamStopReason> reason;
  std::int64_t next = monotonic_ns();
  pollfd fds[2] = {{grabber->fd(), POLLIN, 0}, {wake_fd_.get(), POLLIN, 0}};

  while (!reason) {
    // Events are read as they come, so the queue never fills between grabs.
    for (std::int64_t now = monotonic_ns(); !reason; now = monotonic_ns()) {
      if (stopping()) break;
      if (audio_lost_) reason = ScreenStreamStopReason::system_audio_lost;
      if (!reason) reason = grabber->handle_events();
      if (reason || now >= next) break;
      const std::int64_t wait = next - now;
      const timespec timeout{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
      ::ppoll(fds, 2, &timeout, nullptr);
      if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = ::read(wake_fd_.get(), &count, sizeof count);
      }
    }
    if (reason || stopping()) break;

    // While every frame is still held downstream nothing is grabbed; the
    // damage stays recorded for the next interval.
    auto frame = pool->acquire();
    const bool wanted = frame && output_added_.exchange(false);
    if (frame && (grabber->changed() || wanted)) {
      const std::int64_t stamp = monotonic_ns();
      auto grabbed = grabber->grab(*frame, last.get());
      if (!grabbed) {
        reason = grabbed.error();
        break;
      }
      if (*grabbed == GrabOutcome::delivered) {
        last = frame;
        std::lock_guard lock(screen_mutex_);
        if (screen_output_)
          screen_output_->did_output_screen({std::move(frame), recording::MediaTime::from_nanoseconds(
                                                                    static_cast<std::uint64_t>(stamp))});
      }
    }
    // The grid stays put: a late grab does not shift the ones after it.
    const std::int64_t now = monotonic_ns();
    next += interval;
    if (next <= now) next += ((now - next) / interval + 1) * interval;
  }
  // Closing the monitor waits for its callback in flight.
  audio.reset();
  grabber.reset();
  last.reset();
  if (reason) core::log::line("screen-stream-stopped", {{"reason", reason_word(*reason)}});
  finish(reason);
}

void ScreenStream::finish(std::optional<ScreenStreamStopReason> reason) {
  StreamCompletion stopped;
  bool tell_delegate = false;
  {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::stopping) {
      phase_ = Phase::stopped;
      stopped = std::move(stop_completion_);
    } else {
      phase_ = Phase::failed;
      tell_delegate = reason.has_value();
    }
  }
  if (stopped) stopped({});
  if (tell_delegate && delegate_) delegate_->stream_did_stop_with_error(*reason);
}

}  // namespace velmora::native::linux_platform
