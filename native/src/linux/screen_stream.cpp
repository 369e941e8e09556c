/*
 * Runs a screen recording on one thread that sleeps until the next frame is due, handling X events
 * meanwhile, and then grabs a frame if something changed. start() hands run() to the lifecycle;
 * run() opens the grabber and, if asked, the system audio, reports the start, and loops until a
 * stop is asked for or a reason to end turns up. Other threads reach the loop through atomic flags
 * and the lifecycle's stopping state, with wake() cutting its sleep short. Frames come from a pool
 * and go on to the outputs, while audio buffers bypass the loop.
 */
#include "linux/screen_stream.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "core/log.h"
#include "core/try.h"
#include "linux/screen_frame_pool.h"
#include "linux/screen_stream_grabber.h"
#include "linux/stream_pacing.h"
#include "recording/recording_errors.h"

namespace velmora::native::linux_platform {

using recording::ScreenFrame;
using recording::ScreenStreamStopReason;
using recording::StreamCompletion;
using recording::StreamOutput;
using recording::StreamOutputType;

namespace {

const char* reason_word(ScreenStreamStopReason reason) {
  switch (reason) {
    case ScreenStreamStopReason::window_closed: return "window-closed";
    case ScreenStreamStopReason::display_lost: return "display-lost";
    case ScreenStreamStopReason::system_audio_lost: return "system-audio-lost";
    case ScreenStreamStopReason::capture_failed: return "capture-failed";
  }
  return "unknown";
}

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

ScreenStream::~ScreenStream() { lifecycle_.end(); }

protocol::NativeResult<void> ScreenStream::add_output(StreamOutputType type, StreamOutput* output) {
  VELMORA_TRY_VOID(outputs_.add(type, output));
  // Set after the add has succeeded, so that when the grab thread takes the flag the output is
  // already there to receive the forced frame.
  if (type == StreamOutputType::screen) output_added_ = true;
  return {};
}

protocol::NativeResult<void> ScreenStream::remove_output(StreamOutputType type, StreamOutput* output) {
  return outputs_.remove(type, output);
}

void ScreenStream::start(StreamCompletion completion) {
  // Without the eventfd no thread is started, and the completion is called right here on the
  // caller's thread.
  if (!wake_fd_) return completion(std::unexpected(screen_stream_failed()));
  lifecycle_.start(std::move(completion), [this](StreamCompletion started) { run(std::move(started)); });
}

void ScreenStream::stop(StreamCompletion completion) { lifecycle_.stop(std::move(completion)); }

void ScreenStream::wake() const {
  if (!wake_fd_) return;
  const std::uint64_t one = 1;
  // The result can be ignored: a non-blocking write is turned away when the counter is full, and
  // then the descriptor is readable already.
  [[maybe_unused]] const auto written = ::write(wake_fd_.get(), &one, sizeof one);
}

void ScreenStream::run(StreamCompletion started) {
  auto opened = ScreenStreamGrabber::open(filter_, configuration_, overlays_, covered_);
  if (!opened) {
    // No reason is passed, as this failure reaches the caller through `started`.
    lifecycle_.finish(std::nullopt, delegate_.get());
    return started(std::unexpected(opened.error()));
  }
  std::unique_ptr<ScreenStreamGrabber> grabber = std::move(*opened);
  std::unique_ptr<recording::OpenCapture> audio;
  if (configuration_.captures_audio) {
    auto capture = audio_->open_system_audio({
        .deliver = [this](recording::AudioBufferPtr buffer) { outputs_.deliver_audio(std::move(buffer)); },
        .lost =
            [this] {
              // The flag is set before the wake; the other way round, the loop could look, see
              // nothing and go back to sleep.
              audio_lost_ = true;
              wake();
            },
    });
    if (!capture) {
      core::log::line("screen-stream-open-failed", {{"call", "system-audio"}});
      grabber.reset();
      lifecycle_.finish(std::nullopt, delegate_.get());
      return started(std::unexpected(protocol::NativeFailure{recording::system_audio_unavailable()}));
    }
    audio = std::move(*capture);
  }
  lifecycle_.mark_running();
  started({});

  auto stopping = [this] { return lifecycle_.stopping(); };
  // Shared, because a frame still held downstream keeps the pool alive after run() has returned.
  const auto pool = std::make_shared<ScreenFramePool>(configuration_.queue_depth);
  const std::int64_t interval = frame_interval_ns(configuration_.minimum_frame_interval);
  // The last delivered frame, which grab() takes as `previous`. Holding it keeps one of the pool's
  // frames from being reused.
  std::shared_ptr<const ScreenFrame> last;
  std::optional<ScreenStreamStopReason> reason;
  // The first frame is due at once.
  std::int64_t next = monotonic_ns();
  pollfd fds[2] = {{grabber->fd(), POLLIN, 0}, {wake_fd_.get(), POLLIN, 0}};

  while (!reason) {
    // Events are read as they come, so the queue never fills between grabs.
    for (std::int64_t now = monotonic_ns(); !reason; now = monotonic_ns()) {
      if (stopping()) break;
      if (audio_lost_) reason = ScreenStreamStopReason::system_audio_lost;
      // Events are handled before the wait, since xcb may already have taken some off the socket,
      // and those would not make the descriptor readable. The due time is tested afterwards, so a
      // late loop still handles them once a round.
      if (!reason) reason = grabber->handle_events();
      if (reason || now >= next) break;
      const std::int64_t wait = next - now;
      const timespec timeout{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
      ::ppoll(fds, 2, &timeout, nullptr);
      // Reading sets the eventfd back to zero; left unread, it would end each later wait at once.
      if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = ::read(wake_fd_.get(), &count, sizeof count);
      }
    }
    if (reason || stopping()) break;

    // While every frame is still held downstream nothing is grabbed; the
    // damage stays recorded for the next interval.
    auto frame = pool->acquire();
    // `frame` is tested first, so the request for a forced frame is not used up while the pool is
    // empty.
    const bool wanted = frame && output_added_.exchange(false);
    // changed() stands before `wanted` so that it runs, and brings the pointer and exclusions up
    // to date, for a forced frame too.
    if (frame && (grabber->changed() || wanted)) {
      // Taken before the grab, so the time spent reading and repairing does not push the stamp
      // later.
      const std::int64_t stamp = monotonic_ns();
      auto grabbed = grabber->grab(*frame, last.get());
      if (!grabbed) {
        reason = grabbed.error();
        break;
      }
      if (*grabbed == GrabOutcome::delivered) {
        last = frame;
        outputs_.deliver_screen(
            {std::move(frame), recording::MediaTime::from_nanoseconds(static_cast<std::uint64_t>(stamp))});
      }
    }
    // The grid stays put: a late grab does not shift the ones after it.
    const std::int64_t now = monotonic_ns();
    next += interval;
    // Skips the slots already missed. With an interval of 10, a slot at 100 and the time now 137,
    // next becomes 110, then gains (27 / 10 + 1) * 10 = 30, giving 140.
    if (next <= now) next += ((now - next) / interval + 1) * interval;
  }
  // Closing the monitor waits for its callback in flight.
  audio.reset();
  grabber.reset();
  last.reset();
  if (reason) core::log::line("screen-stream-stopped", {{"reason", reason_word(*reason)}});
  lifecycle_.finish(reason, delegate_.get());
}

}  // namespace velmora::native::linux_platform
