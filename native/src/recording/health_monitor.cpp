/*
 * Turns time stamps left by the writer's threads into a health verdict on a thread of its own.
 * wrote_screen_frame() and received_audio() only store times under samples_mutex_; run() sleeps
 * until a check is due, and check() copies the times, compares them with the start of the session,
 * reports a changed verdict and keeps a failure for terminal_error(). check() runs under
 * queue_mutex_ and takes samples_mutex_ only for the copy, so its disk and event work does not
 * hold up the writer's threads. When both locks are needed, queue_mutex_ comes first.
 */
#include "recording/health_monitor.h"

#include <chrono>
#include <limits>

#include "recording/recording_errors.h"
#include "recording/recording_request.h"

namespace velmora::native::recording {

namespace {

constexpr double kCheckPeriod = 1.0;
constexpr double kAnalysisSpacing = 0.25;
constexpr double kStalledAfter = 3.0;
constexpr double kQuietAfter = 8.0;
constexpr double kFailedAfter = 8.0;
constexpr double kNever = std::numeric_limits<double>::infinity();

protocol::NativeServiceError storage_low() {
  return recording_error(protocol::NativeErrorCode::recordingStorageLow,
                         "Recording stopped before storage filled. Recording sources were retained for recovery.");
}

}  // namespace

double MonotonicHealthClock::now_seconds() const {
  // steady_clock is CLOCK_MONOTONIC on Linux, the clock of every recorder stamp.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void MonotonicHealthClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                                      double deadline) const {
  // Infinity cannot be converted to the clock's integer ticks, so an endless wait has to go
  // without a deadline.
  if (deadline == kNever) {
    wake.wait(lock);
    return;
  }
  const auto at = std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(deadline)));
  wake.wait_until(lock, at);
}

MonitoredSources monitored_sources(const RecordingSettingsDTO& settings) {
  return MonitoredSources{settings.microphone, settings.system_audio, settings.camera};
}

CameraFrameTime camera_frame_time(std::shared_ptr<CameraOverlaySource> camera) {
  if (!camera) return {};
  // The function shares ownership of the camera source, which therefore lives at least as long as
  // the function does.
  return [camera = std::move(camera)]() -> std::optional<double> {
    const auto at = camera->latest_frame().received_at_ns;
    if (!at) return std::nullopt;
    return static_cast<double>(*at) / 1e9;
  };
}

PeriodicHealthMonitor::PeriodicHealthMonitor(std::shared_ptr<const HealthClock> clock, FreeSpaceProbe free_space)
    : clock_(std::move(clock)), free_space_(std::move(free_space)), thread_([this] { run(); }) {}

PeriodicHealthMonitor::~PeriodicHealthMonitor() {
  {
    const std::lock_guard lock(queue_mutex_);
    // Set under the lock, so run() cannot miss it between testing closing_ and going to sleep.
    closing_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void PeriodicHealthMonitor::start(Session session) {
  {
    const std::lock_guard lock(queue_mutex_);
    ++generation_;
    armed_ = true;  // after a terminal failure its checks return at once
    // Old entries in samples_ and audible_ stay; check() ignores those not later than this time.
    started_at_ = clock_->now_seconds();
    next_check_ = started_at_ + kCheckPeriod;
    // With nothing to compare against, the first check reports its health even if it equals the
    // last one before a stop.
    previous_.reset();
    session_ = std::move(session);
  }
  wake_.notify_all();
}

void PeriodicHealthMonitor::stop() {
  {
    const std::lock_guard lock(queue_mutex_);
    ++generation_;
    armed_ = false;
  }
  wake_.notify_all();
}

std::optional<protocol::NativeServiceError> PeriodicHealthMonitor::terminal_error() const {
  const std::lock_guard lock(queue_mutex_);
  return failure_;
}

void PeriodicHealthMonitor::wrote_screen_frame() {
  // Read before the lock, so waiting for the mutex does not make the frame look newer.
  const double now = clock_->now_seconds();
  const std::lock_guard lock(samples_mutex_);
  samples_[screen] = now;
}

void PeriodicHealthMonitor::received_audio(const AudioBuffer& buffer, RecordingAudioLane lane) {
  const Lane which = lane == RecordingAudioLane::microphone ? microphone : system_audio;
  const double now = clock_->now_seconds();
  {
    const std::lock_guard lock(samples_mutex_);
    samples_[which] = now;
    if (now - inspected_[which].value_or(0) < kAnalysisSpacing) return;
    // Stamped before the analysis, so silent buffers are spaced out as well. After an analysis at
    // 10.0 s, a buffer at 10.1 s only refreshes samples_; one at 10.25 s is analysed again.
    inspected_[which] = now;
  }
  // The analysis runs outside the lock so the writer's threads never wait for it.
  if (!is_audible(buffer)) return;
  const std::lock_guard lock(samples_mutex_);
  audible_[which] = now;
}

void PeriodicHealthMonitor::run() {
  std::unique_lock lock(queue_mutex_);
  // Every wait leads back to the top, where all conditions are tested again, so early or spurious
  // wakes do no harm.
  while (!closing_) {
    if (!armed_) {
      clock_->wait_until(lock, wake_, kNever);
      continue;
    }
    const double now = clock_->now_seconds();
    if (now < next_check_) {
      clock_->wait_until(lock, wake_, next_check_);
      continue;
    }
    const std::uint64_t generation = generation_;
    check();
    if (generation != generation_ || !armed_) continue;
    // Late checks are not made up: the next one is the next whole period.
    do next_check_ += kCheckPeriod;
    while (next_check_ <= now);
  }
}

void PeriodicHealthMonitor::check() {
  if (failure_) return;
  const double now = clock_->now_seconds();
  LaneTimes samples, audible;
  {
    const std::lock_guard lock(samples_mutex_);
    samples = samples_;
    audible = audible_;
  }
  const auto age = [&](std::optional<double> last) {
    // A missing or older stamp counts from the start: started at 100 s with a last sample at 98 s,
    // the age at 101 s is 1 s, not 3 s.
    const double since = last && *last > started_at_ ? *last : started_at_;
    return now - since < 0 ? 0.0 : now - since;
  };
  const MonitoredSources& sources = session_.sources;
  const double screen_age = age(samples[screen]);
  const double microphone_age = age(samples[microphone]);
  const double camera_age = age(session_.camera ? session_.camera() : std::nullopt);

  RecordingHealth health;
  health.screen = screen_age >= kStalledAfter ? RecordingSourceHealth::stalled : RecordingSourceHealth::healthy;
  // Stalled is tested before quiet, because a microphone that delivers nothing has no sound
  // either. A source that is switched off keeps the field's default.
  if (sources.microphone)
    health.microphone = microphone_age >= kStalledAfter        ? RecordingSourceHealth::stalled
                        : age(audible[microphone]) >= kQuietAfter ? RecordingSourceHealth::quiet
                                                                  : RecordingSourceHealth::healthy;
  // System audio is judged by sound alone: it can become quiet, but it is never reported as
  // stalled and never ends the recording.
  if (sources.system_audio)
    health.system_audio =
        age(audible[system_audio]) >= kQuietAfter ? RecordingSourceHealth::quiet : RecordingSourceHealth::healthy;
  if (sources.camera)
    health.camera = camera_age >= kStalledAfter ? RecordingSourceHealth::stalled : RecordingSourceHealth::healthy;
  health.storage = storage_health(session_.session_directory, free_space_);

  if (!previous_ || *previous_ != health) {
    const bool written = session_.events != nullptr &&
                         session_.events->write(event::HealthChanged{session_.session_id, health}).has_value();
    // A missing event writer counts as a lost line. A more specific failure found below replaces
    // this error.
    if (!written) failure_ = recording_failed();
    previous_ = health;
  }

  // The order sets which error is kept when several apply: storage first, then microphone, camera
  // and screen.
  if (health.storage == RecordingStorageHealth::critical)
    failure_ = storage_low();
  else if (sources.microphone && microphone_age >= kFailedAfter)
    failure_ = microphone_unavailable();
  else if (sources.camera && camera_age >= kFailedAfter)
    failure_ = camera_unavailable();
  else if (screen_age >= kFailedAfter)
    failure_ = screen_stalled();

  if (failure_) {
    armed_ = false;
    // Runs with queue_mutex_ still held, so a call to start(), stop() or terminal_error() from the
    // callback would lock the same mutex twice. The failure is already stored by then.
    if (session_.on_failure) session_.on_failure();
  }
}

}  // namespace velmora::native::recording
