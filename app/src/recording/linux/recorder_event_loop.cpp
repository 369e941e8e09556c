/*
 * Drives one recorder process from its first output to its end. Two detached coroutines feed a
 * shared channel, one with the launcher's events and one with a tick a second, and the main
 * coroutine takes the wakes one at a time. Output chunks become lines, then decoded events, then
 * changes applied by the provider; the first fault kills the recorder. The recording itself is
 * reached through the provider's runtime lock, while the line buffer and the error counters belong
 * to the loop alone. When the loop ends, the channel is closed first, and then the leftovers are
 * reported and the provider is told that the process has ended.
 */
#include "recording/linux/recorder_event_loop.h"

#include <chrono>
#include <limits>
#include <optional>
#include <tuple>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "recording/linux/recorder_diagnostics.h"
#include "recording/linux/recording_provider.h"
#include "recording/protocol/line_buffer.h"

namespace velmora::recording::linux {

namespace cp = core::child_process;
using types::RecordingPhase;

namespace {

// The loop wakes for each launcher event and once a second without one. Both
// arrive through one channel, so waiting for the next event is never cancelled
// and no chunk can be lost to a time-out.
struct Wake {
  // `end` stands both for an event stream that ran out and for a failed receive.
  enum class Kind { event, tick, end };
  Kind kind = Kind::tick;
  cp::Event event;
};
using WakeChannel = asio::experimental::concurrent_channel<void(asio::error_code, Wake)>;

constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

// g++ 12 destroys a coroutine's block-scope locals twice when a loop that
// declared them after a co_await is left by break; these loops keep their
// values outside the loop body.
asio::awaitable<Wake> next_wake(WakeChannel& wakes) {
  std::tuple<asio::error_code, Wake> received = co_await wakes.async_receive(use_tuple);
  if (std::get<0>(received)) co_return Wake{Wake::Kind::end, {}};
  co_return std::move(std::get<1>(received));
}

asio::awaitable<void> forward_events(std::shared_ptr<WakeChannel> wakes, cp::EventStream events) {
  // Named, not a temporary in the co_await: g++ 12 frees such a temporary while
  // the channel still refers to it.
  std::optional<cp::Event> event;
  Wake outgoing;
  std::tuple<asio::error_code> sent;
  for (;;) {
    event = co_await events.next();
    if (!event) break;
    outgoing = Wake{Wake::Kind::event, std::move(*event)};
    // With 16 wakes waiting the send suspends until the loop takes one, so a slow loop holds back
    // reading instead of losing output.
    sent = co_await wakes->async_send(asio::error_code{}, std::move(outgoing), use_tuple);
    if (std::get<0>(sent)) co_return;  // the loop has ended; dropping the stream kills what is left
  }
  // Sent through the same channel, the end arrives behind the chunks queued before it, so the loop
  // handles those first.
  outgoing = Wake{Wake::Kind::end, {}};
  co_await wakes->async_send(asio::error_code{}, std::move(outgoing), use_tuple);
}

asio::awaitable<void> tick_every_second(std::shared_ptr<WakeChannel> wakes) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (wakes->is_open()) {
    timer.expires_after(std::chrono::seconds(1));
    co_await timer.async_wait(use_tuple);
    // A full channel drops the tick, which costs nothing: the wakes already queued bring the loop
    // back to its deadline check.
    wakes->try_send(asio::error_code{}, Wake{Wake::Kind::tick, {}});
  }
}

bool waits_for_recorder(RecordingPhase phase) {
  return phase == RecordingPhase::starting || phase == RecordingPhase::pausing || phase == RecordingPhase::resuming ||
         phase == RecordingPhase::cancelling;
}

class EventLoop {
 public:
  EventLoop(std::shared_ptr<LinuxRecordingProvider> provider, std::string session_id, std::string session_folder)
      : provider_(std::move(provider)), session_id_(std::move(session_id)), session_folder_(std::move(session_folder)) {}

  // Whether a deadline has passed; the recorder is then killed.
  bool deadline_passed() {
    auto due = provider_->locked([&](RecordingRuntime& runtime) {
      ActiveRecording* active = runtime.session(session_id_);
      if (!active) return false;
      const Clock::time_point now = provider_->now();
      const RecordingPhase phase = active->machine.phase();
      bool passed = false;
      // A stop has its own deadline, which depends on the recorded duration; the other waiting
      // phases share one fixed limit counted from the phase's start.
      if (phase == RecordingPhase::stopping && active->stop_requested_at) {
        passed = elapsed_seconds(*active->stop_requested_at, now) >=
                 stop_deadline_seconds(active->machine.active_duration_ms());
      } else if (waits_for_recorder(phase)) {
        passed = elapsed_seconds(active->phase_entered_at, now) >= kPhaseDeadlineSeconds;
      }
      if (passed) take_and_kill(*active);
      return passed;
    });
    // A broken lock counts as no deadline passed, and the loop goes on until the output ends or a
    // fault occurs.
    return due.value_or(false);
  }

  void handle(cp::Event& event) {
    switch (event.kind) {
      case cp::Event::Kind::stdout_chunk: return handle_output(event.bytes);
      case cp::Event::Kind::stderr_chunk: return handle_error_output(event.bytes);
      case cp::Event::Kind::error:
        provider_->diagnostic(kProcessIoLine);
        fault_ = true;
        return;
      // A failing exit is reported, with -1 when there is no code, but is no fault: the loop reads
      // on to the end of the stream, and process_ended judges the recording by its phase.
      case cp::Event::Kind::terminated:
        if (!event.exit.success())
          provider_->diagnostic(std::string(kProcessExitLine) + std::to_string(event.exit.code.value_or(-1)));
        return;
    }
  }

  bool fault() const { return fault_; }

  // Kills the recorder but leaves the phase alone; process_ended, called from finish, turns an
  // unsettled phase into a failure.
  void stop_after_fault() {
    provider_->locked([&](RecordingRuntime& runtime) {
      if (ActiveRecording* active = runtime.session(session_id_)) take_and_kill(*active);
      return true;
    });
  }

  void finish() {
    if (lines_.has_pending()) provider_->diagnostic(kIncompleteMessageLine);
    for (const std::string& line : safe_recording_diagnostics(kept_stderr_)) provider_->diagnostic(line);
    provider_->process_ended(session_id_);
  }

 private:
  // Must run under the runtime lock. The child is moved out before the kill, so a second call does
  // nothing and a later send finds no recorder to write to.
  static void take_and_kill(ActiveRecording& active) {
    if (!active.child) return;
    std::optional<RecorderProcess> child = std::exchange(active.child, std::nullopt);
    child->kill();
  }

  // Lines are applied in order up to the first fault: with three lines and a bad second one, the
  // first stays applied and the third is dropped.
  void handle_output(std::string_view chunk) {
    auto lines = lines_.push(chunk);
    if (!lines) {
      provider_->diagnostic(kEventBufferLine);
      fault_ = true;
      return;
    }
    for (const std::string& line : *lines) {
      auto decoded = protocol::decode_recording_event_line(line, session_id_, session_folder_);
      if (!decoded) {
        provider_->diagnostic(std::string(kDecodeEventLine) + decoded.error().diagnostic_name());
        fault_ = true;
        return;
      }
      if (auto applied = provider_->apply_event(*decoded); !applied) {
        provider_->diagnostic(std::string(kApplyEventLine) + std::string(name(applied.error())));
        fault_ = true;
        return;
      }
    }
  }

  void handle_error_output(std::string_view chunk) {
    // The count stops at the largest value instead of wrapping to a small one that would pass the
    // limit. With 65,000 bytes counted, a chunk of 536 is still kept; one of 537 is a fault and
    // none of it is kept.
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - stderr_count_;
    stderr_count_ += std::min<std::uint64_t>(chunk.size(), room);
    if (stderr_count_ <= kMaxRecorderStderrBytes) {
      kept_stderr_.append(chunk);
      return;
    }
    provider_->diagnostic(kStderrLimitLine);
    fault_ = true;
  }

  std::shared_ptr<LinuxRecordingProvider> provider_;
  std::string session_id_;
  std::string session_folder_;
  protocol::RecordingLineBuffer lines_;
  std::string kept_stderr_;
  std::uint64_t stderr_count_ = 0;
  bool fault_ = false;
};

}  // namespace

asio::awaitable<void> run_recorder_event_loop(std::shared_ptr<LinuxRecordingProvider> provider, std::string session_id,
                                              std::string session_folder, cp::EventStream events) {
  auto executor = co_await asio::this_coro::executor;
  // Shared ownership, because both helper coroutines can outlive this one for a moment.
  auto wakes = std::make_shared<WakeChannel>(executor, 16);
  asio::co_spawn(executor, forward_events(wakes, std::move(events)), asio::detached);
  asio::co_spawn(executor, tick_every_second(wakes), asio::detached);

  EventLoop loop(std::move(provider), std::move(session_id), std::move(session_folder));
  Wake wake;
  // Checked before each wait, after events as well as ticks, so steady output cannot put a
  // deadline off.
  while (!loop.deadline_passed()) {
    wake = co_await next_wake(*wakes);
    if (wake.kind == Wake::Kind::end) break;
    if (wake.kind == Wake::Kind::tick) continue;
    loop.handle(wake.event);
    if (loop.fault()) {
      loop.stop_after_fault();
      break;
    }
  }
  // Closing makes a waiting send fail and lets the ticker see a closed channel at its next check;
  // without it the ticker would run on for good.
  wakes->close();
  loop.finish();
}

}  // namespace velmora::recording::linux
