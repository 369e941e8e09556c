/*
 * Collects cursor, click and shortcut events from the input monitor's calls and from a polling
 * thread, and appends them to one file. Both routes end in append_locked, which alone writes
 * lines, under lock_, and keeps their times from going back. active_base_ms_ is the gate: it is
 * set only while a segment runs, and without it no event gets a time. presses_ lets the monitor
 * and the poll agree on who writes a press. Calls into the input source and the shortcut handler
 * are made outside lock_, except for the constructor's, which run before any thread exists.
 */
#include "recording/interaction_event_recorder.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>

#include "core/log.h"
#include "recording/interaction_coordinate_mapper.h"
#include "recording/interaction_event_file.h"
#include "recording/interaction_shortcut_privacy.h"
#include "recording/recording_errors.h"

namespace velmora::native::recording {
namespace {

constexpr auto kTickInterval = std::chrono::milliseconds(33);
constexpr unsigned long kTickLeewayNs = 4'000'000;
constexpr std::int64_t kRestingCursorMs = 500;
// Measured in fractions of the capture area: 1 pixel across on an area 2,000 pixels wide.
constexpr double kCursorMove = 0.0005;
constexpr double kBadgeSeconds = 1.5;

protocol::NativeServiceError output_failed() {
  return recording_error(protocol::NativeErrorCode::outputFailed, "The screenshot could not be written to its temporary output.");
}

protocol::NativeServiceError input_monitoring_denied() {
  return recording_error(protocol::NativeErrorCode::permissionDenied,
                         "Input Monitoring permission is required for shortcut badges.");
}

double distance(const GlobalPoint& a, const GlobalPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Press counts wrap around: a is later than b when it is less than half the
// range ahead.
bool counts_after(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

// A write may take only part of the bytes, so the rest is tried again until the line is complete.
// On false, part of the line may already be in the file.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace

protocol::NativeResult<std::unique_ptr<InteractionEventRecorder>> InteractionEventRecorder::create(
    InteractionRecorderOptions options, InteractionRecorderParts parts) {
  const std::string path = options.output_directory + "/" + InteractionEventFile::kFileName;
  // A file left by anyone else is never taken over, nor is a link followed.
  core::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return std::unexpected(output_failed());
  // The mode given to open is reduced by the process umask; this sets it to exactly 0600.
  if (::fchmod(file.get(), 0600) != 0) return std::unexpected(output_failed());
  return std::unique_ptr<InteractionEventRecorder>(
      new InteractionEventRecorder(std::move(options), std::move(parts), std::move(file)));
}

// Buttons already down and presses already counted are taken as the starting point, so they do not
// become clicks. parts.input must be set, while a missing clock is replaced by the monotonic one.
InteractionEventRecorder::InteractionEventRecorder(InteractionRecorderOptions options, InteractionRecorderParts parts,
                                                   core::UniqueFd file)
    : options_(std::move(options)),
      cursor_rendering_(options_.cursor_rendered_in_source ? std::optional{InteractionCursorRendering::source}
                                                           : std::nullopt),
      input_(std::move(parts.input)),
      clock_(parts.clock ? std::move(parts.clock) : std::make_shared<MonotonicHostClock>()),
      sampling_thread_(parts.sampling_thread),
      most_events_(parts.most_events),
      most_bytes_(parts.most_bytes),
      file_(std::move(file)) {
  if (const auto reading = input_->pointer()) previous_button_states_ = reading->pressed;
  const auto counters = input_->press_counters();
  for (std::size_t b = 0; b < 3; ++b) presses_[b] = PressTally{.settled = counters[b], .polled = counters[b]};
}

// The sampler and the monitor's handlers hold this pointer, and destroying a joinable std::thread
// would end the process, so both are stopped first.
InteractionEventRecorder::~InteractionEventRecorder() { stop(); }

double InteractionEventRecorder::now_seconds() const {
  return static_cast<double>(clock_->now_nanoseconds().value_or(0)) / 1e9;
}

// With a base of 5,000 ms, a segment start at 12.0 s and now at 12.25 s, the result is 5,250. A
// time before the segment start, or a failed clock read as 0, gives the base itself.
std::optional<std::int64_t> InteractionEventRecorder::timestamp_locked(double now) const {
  if (stopped_ || !active_base_ms_) return std::nullopt;
  return *active_base_ms_ + std::llround(std::fmax(0.0, now - active_started_at_) * 1000);
}

bool InteractionEventRecorder::append_locked(InteractionEventDTO event) {
  if (stopped_ || failed_ || limit_reached_ || !active_base_ms_ || !file_) return false;
  // Events decided on different threads may arrive out of order; the file never goes back in time.
  const std::int64_t at = std::max(event.timestamp_ms(), last_written_timestamp_ms_);
  std::visit([at](auto& e) { e.timestamp_ms = at; }, event.event);
  // An event that breaks the rules is dropped on its own and does not mark the recording as
  // failed.
  if (!InteractionEventFile::is_valid(event)) return false;
  const std::string line = InteractionEventFile::line(event);
  if (line.empty()) return false;
  // The new line is counted in: with 100 bytes left, a line of 101 is not written. The flag then
  // stays set, so a shorter line after it is not tried either.
  if (events_written_ >= most_events_ ||
      static_cast<std::uint64_t>(bytes_written_) + line.size() > most_bytes_) {
    // A full file ends the events, not the recording: what is written stays valid.
    limit_reached_ = true;
    core::log::line("interaction-events-limit",
                    {{"events", std::to_string(events_written_)}, {"bytes", std::to_string(bytes_written_)}});
    return false;
  }
  if (!write_all(file_.get(), line)) {
    // This stays set because part of the line may be in the file, and another line would be joined
    // to that fragment. finish reports it.
    failed_ = true;
    return false;
  }
  bytes_written_ += static_cast<std::int64_t>(line.size());
  ++events_written_;
  last_written_timestamp_ms_ = at;
  return true;
}

// The revision is raised under the lock but the update is sent after it, so two threads may
// deliver in the opposite order. The higher number is the later decision.
std::optional<RecordingShortcutUpdate> InteractionEventRecorder::clear_update_locked() {
  if (!options_.records_shortcuts || !options_.shortcut_handler) return std::nullopt;
  return RecordingShortcutUpdate{++shortcut_revision_, std::nullopt, std::nullopt};
}

// Must be called without lock_: a handler that calls back into the recorder would otherwise block
// on it. An update exists only where a handler is set, so the call needs no check.
void InteractionEventRecorder::send(const std::optional<RecordingShortcutUpdate>& update) const {
  if (update) options_.shortcut_handler(*update);
}

protocol::NativeResult<void> InteractionEventRecorder::start_observing() {
  {
    std::lock_guard guard(lock_);
    if (stopped_ || monitoring_started_) return std::unexpected(recording_failed());
    // Set before the monitor is installed, so a second call is refused even while the first is
    // still at work, or after it was denied.
    monitoring_started_ = true;
  }
  if (options_.records_clicks || options_.records_shortcuts) {
    InteractionInputHandlers handlers;
    handlers.button_pressed = [this](InteractionMouseButton button, std::optional<GlobalPoint> at,
                                     std::uint32_t press_count) { record_click(button, at, press_count); };
    handlers.key_pressed = [this](std::uint16_t code, const KeyModifiers& modifiers, bool is_repeat) {
      record_shortcut(code, modifiers, is_repeat, input_->secure_input());
    };
    const bool installed = input_->start_monitor(options_.records_clicks, options_.records_shortcuts, handlers);
    // Clicks can still be found by polling the buttons, so a missing monitor is fatal only when
    // shortcuts are wanted.
    if (!installed && options_.records_shortcuts) return std::unexpected(input_monitoring_denied());
    if (installed) {
      std::unique_lock guard(lock_);
      // stop may have run while the monitor was being installed, when monitor_installed_ was still
      // false and it had nothing to remove. The monitor is therefore taken down here, with the
      // lock released because the handlers take it too.
      if (stopped_) {
        guard.unlock();
        input_->stop_monitor();
        return std::unexpected(recording_failed());
      }
      monitor_installed_ = true;
    }
  }
  if ((options_.records_clicks || options_.records_cursor) && sampling_thread_) {
    std::lock_guard guard(lock_);
    // Starting the thread under the lock means that stop either prevents it or finds it there to
    // join.
    if (!stopped_) sampler_ = std::thread([this] { run_sampling(); });
  }
  return {};
}

void InteractionEventRecorder::run_sampling() {
  // The leeway lets the kernel fold our wake-ups into others.
  ::prctl(PR_SET_TIMERSLACK, kTickLeewayNs, 0, 0, 0);
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::unique_lock guard(lock_);
      // Waiting on the condition instead of sleeping lets stop end the thread at once. The lock is
      // let go before tick, which takes it again.
      if (wake_.wait_until(guard, next, [this] { return stopped_; })) return;
    }
    tick();
    // Counting from the planned time keeps the beat steady: a tick planned for 0 that takes 5 ms
    // is followed by one at 33, not 38.
    next += kTickInterval;
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now + kTickInterval;  // a stall is not made up with a burst
  }
}

void InteractionEventRecorder::tick() {
  // One pointer query serves both samplers: it is a round trip to the display.
  const auto reading = input_->pointer();
  if (!reading) return;
  sample_clicks(*reading);
  sample_cursor(false, *reading);
}

void InteractionEventRecorder::start_segment(std::int64_t active_duration_ms,
                                             std::optional<std::uint64_t> epoch_host_time_ns) {
  const auto reading = input_->pointer();
  const auto counters = input_->press_counters();
  std::optional<RecordingShortcutUpdate> update;
  {
    std::lock_guard guard(lock_);
    if (stopped_) return;
    active_base_ms_ = std::max<std::int64_t>(0, active_duration_ms);
    // A given epoch must come from the same clock as clock_, as later readings are subtracted from
    // it.
    active_started_at_ = epoch_host_time_ns ? static_cast<double>(*epoch_host_time_ns) / 1e9 : now_seconds();
    last_cursor_.reset();
    // A button already held down is no new click, nor is a press counted before.
    previous_button_states_ = reading ? reading->pressed : std::array<bool, 3>{};
    for (std::size_t b = 0; b < 3; ++b) presses_[b] = PressTally{.settled = counters[b], .polled = counters[b]};
    update = clear_update_locked();
  }
  send(update);
  // Forced, so that the segment opens with a position even if the sampler has just written the
  // same one.
  if (reading) sample_cursor(true, *reading);
}

void InteractionEventRecorder::pause_segment() {
  std::optional<RecordingShortcutUpdate> update;
  {
    std::lock_guard guard(lock_);
    if (stopped_) return;
    // Without a base no event gets a time, so nothing is written. The sampler keeps running and
    // keeps the button states and press counts up to date.
    active_base_ms_.reset();
    last_cursor_.reset();
    update = clear_update_locked();
  }
  send(update);
}

void InteractionEventRecorder::stop() {
  std::optional<RecordingShortcutUpdate> update;
  bool had_monitor = false;
  {
    std::lock_guard guard(lock_);
    if (stopped_) return;
    // Set first and under the lock: from here on, handlers and ticks still under way write
    // nothing, and the file can be closed below.
    stopped_ = true;
    active_base_ms_.reset();
    had_monitor = std::exchange(monitor_installed_, false);
    update = clear_update_locked();
  }
  send(update);
  wake_.notify_all();
  if (sampler_.joinable()) {
    // A thread cannot join itself, so a stop made on the sampling thread lets it run out on its
    // own.
    if (sampler_.get_id() == std::this_thread::get_id())
      sampler_.detach();
    else
      sampler_.join();
  }
  // Called without the lock, since a handler still running may be waiting for it.
  if (had_monitor) input_->stop_monitor();
  std::lock_guard guard(lock_);
  if (!file_) return;
  const bool synced = ::fsync(file_.get()) == 0;
  // The descriptor is released to close it by hand, because the result of close counts as a write
  // error too. If the sync failed, the reset below closes it.
  const bool closed = synced && ::close(file_.release()) == 0;
  file_.reset();
  if (!synced || !closed) failed_ = true;
}

protocol::NativeResult<void> InteractionEventRecorder::finish() {
  stop();
  std::lock_guard guard(lock_);
  if (failed_) return std::unexpected(output_failed());
  return {};
}

bool InteractionEventRecorder::over_our_windows(const GlobalPoint& at) const {
  return options_.left_out && options_.left_out->contains(at.x, at.y);
}

void InteractionEventRecorder::sample_cursor(bool force, const PointerReading& reading) {
  if (!options_.records_cursor || over_our_windows(reading.location)) return;
  const auto point = InteractionCoordinateMapper::top_left_normalized_point(reading.location, options_.capture_rect);
  if (!point) return;
  std::lock_guard guard(lock_);
  const auto at = timestamp_locked(now_seconds());
  if (!at) return;
  // The distance is taken from the last kept point, so slow movement adds up: steps of 0.0002 are
  // written at the third. A pointer at rest since 1,000 ms, sampled every 33 ms, is next written
  // at 1,528.
  if (last_cursor_ && !force && *at - last_cursor_->timestamp_ms < kRestingCursorMs &&
      distance(last_cursor_->point, *point) < kCursorMove)
    return;
  last_cursor_ = LastPoint{*point, *at};
  append_locked({InteractionCursorEvent{*at, point->x, point->y, InteractionCoordinateSpace::captureTopLeft,
                                        cursor_rendering_}});
}

void InteractionEventRecorder::sample_clicks(const PointerReading& reading) {
  if (!options_.records_clicks) return;
  const auto counters = input_->press_counters();
  std::array<bool, 3> clicked{};
  {
    std::lock_guard guard(lock_);
    const auto states = std::exchange(previous_button_states_, reading.pressed);
    for (std::size_t b = 0; b < 3; ++b)
      clicked[b] = poll_press_locked(b, counters[b], reading.pressed[b] && !states[b]);
  }
  // record_click_at takes the lock itself, so it runs after the block above. The index order is
  // that of InteractionMouseButton: left, right, other.
  for (std::size_t b = 0; b < 3; ++b)
    if (clicked[b]) record_click_at(static_cast<InteractionMouseButton>(b), reading.location);
}

// The monitor and the poll may both see one press, in either order and however
// late: each settles the presses it answers for, so the other leaves them be.
bool InteractionEventRecorder::poll_press_locked(std::size_t button, std::uint32_t count, bool went_down) {
  PressTally& tally = presses_[button];
  const bool moved = count != std::exchange(tally.polled, count);
  // Counted presses the monitor's calls did not place, and those whose call
  // is still to come.
  std::uint32_t open = std::exchange(tally.unplaced, 0);
  // With settled at 5 and a count of 6, one press is open and settled becomes 6. The monitor's own
  // call for press 6 then finds it settled and leaves it.
  if (counts_after(count, tally.settled)) {
    open += count - tally.settled;
    tally.settled = count;
  }
  if (open > 0) {
    if (std::exchange(tally.owed, false)) --open;  // one of them was written from the button state
    return open > 0;
  }
  // A button found down is a press of its own only when no count explains
  // it: none moved since the last poll, nor did the monitor settle one this
  // reading missed. Without a monitor that is every press; with one, its call
  // is still to come and finds the press owed.
  if (!went_down || moved || tally.settled != count) return false;
  // A debt is noted only where a monitor can clear it; left standing, it would swallow the next
  // counted press.
  tally.owed = monitor_installed_;
  return true;
}

void InteractionEventRecorder::record_click(InteractionMouseButton button, std::optional<GlobalPoint> global,
                                            std::uint32_t press_count) {
  if (!options_.records_clicks) return;
  {
    std::lock_guard guard(lock_);
    PressTally& tally = presses_[static_cast<std::size_t>(button)];
    // Settled already: the poll wrote it, or it came before the segment.
    if (!counts_after(press_count, tally.settled)) return;
    // If settled was 5 and this is press 6, the next poll reads 6, finds nothing open and sees
    // that the count moved, so it does not write the press again.
    tally.settled = press_count;
    if (std::exchange(tally.owed, false)) return;  // the poll wrote it from the button state
    if (!global) {
      ++tally.unplaced;  // the poll writes it where the pointer is then
      return;
    }
  }
  record_click_at(button, *global);
}

void InteractionEventRecorder::record_click_at(InteractionMouseButton button, const GlobalPoint& global) {
  if (!options_.records_clicks || over_our_windows(global)) return;
  const auto point = InteractionCoordinateMapper::top_left_normalized_point(global, options_.capture_rect);
  if (!point) return;
  std::lock_guard guard(lock_);
  // The time is that of writing, not of the press itself, and there is none while paused or
  // stopped.
  const auto at = timestamp_locked(now_seconds());
  if (!at) return;
  append_locked({InteractionClickEvent{*at, point->x, point->y, button, InteractionCoordinateSpace::captureTopLeft}});
}

void InteractionEventRecorder::record_shortcut(std::uint16_t key_code, const KeyModifiers& modifiers, bool is_repeat,
                                               bool secure_input) {
  if (!options_.records_shortcuts) return;
  const auto keys = InteractionShortcutPrivacy::keys(key_code, modifiers, is_repeat, secure_input);
  std::optional<RecordingShortcutUpdate> update;
  {
    std::lock_guard guard(lock_);
    if (stopped_ || failed_ || limit_reached_ || !active_base_ms_) return;
    if (keys) {
      // One clock reading serves both the event and the badge: a shortcut at 20.0 s carries 21.5 s
      // as the badge's end.
      const double now = now_seconds();
      const auto at = timestamp_locked(now);
      // Keys reach the handler only if their line was written; otherwise it gets an update without
      // keys, which clears the badge.
      const bool written = at && append_locked({InteractionShortcutEvent{*at, *keys}});
      if (options_.shortcut_handler)
        update = written ? RecordingShortcutUpdate{++shortcut_revision_, *keys, now + kBadgeSeconds}
                         : RecordingShortcutUpdate{++shortcut_revision_, std::nullopt, std::nullopt};
    } else if (secure_input) {
      // Secure input takes down a badge still on show, while other refused keys leave it until its
      // time is up.
      update = clear_update_locked();
    }
  }
  send(update);
}

}  // namespace velmora::native::recording
