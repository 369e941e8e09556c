/*
 * Decides when a global shortcut acts and what it does. A key event passes the press-or-release
 * filter, then either runs its route at once or starts a coroutine that polls the modifier probe
 * and posts the route to the main thread when the keys are up. An atomic flag admits one waiting
 * coroutine at a time, and later shortcuts of the waiting kind are logged and dropped rather than
 * queued. The routing function at the end maps each action to desktop operations, consulting the
 * recording phase where the action depends on it.
 */
#include "lifecycle/shortcuts/shortcut_dispatch.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "core/log.h"

namespace velmora::lifecycle::shortcuts {

namespace {

using settings::ShortcutAction;
using recording::types::RecordingPhase;

// A dropped shortcut is otherwise invisible: the user pressed it and nothing opened.
void log_dropped(ShortcutAction action, std::string_view reason) {
  const std::string_view name = settings::kShortcutActionKeys[static_cast<std::size_t>(action)];
  core::log::line("shortcut-dropped", {{"action", std::string(name)}, {"reason", std::string(reason)}});
}

// Clears the pending flag however the waiting task ends, dropped included.
struct PendingRelease {
  // Keeps the dispatcher alive while a task waits; the destructor body runs before this member is
  // released, so the flag inside the dispatcher still exists when it is cleared.
  std::shared_ptr<ShortcutDispatcher> owner;
  std::atomic<bool>* flag;
  ~PendingRelease() { flag->store(false, std::memory_order_release); }
};

// True when the modifiers were released in time.
asio::awaitable<bool> wait_for_all_shortcut_modifiers_released(ModifierProbe& probe) {
  const auto started = std::chrono::steady_clock::now();
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    auto held = probe.any_held();
    // An unreadable state counts as released, so a missing display lets the shortcut act without a
    // wait instead of blocking it.
    if (!held || !*held) co_return true;
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    // The cast cuts to whole seconds, so the limit is two seconds and not one: 1.9 s counts as 1
    // and polls on, 2.0 s counts as 2 and gives up.
    if (elapsed.count() > 1) co_return false;
    timer.expires_after(kModifierPoll);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

}  // namespace

bool waits_for_modifier_release(ShortcutAction action) {
  switch (action) {
    case ShortcutAction::pauseResumeRecording:
    case ShortcutAction::stopRecording:
    case ShortcutAction::copyLastCapture: return false;
    // An action added to the enum waits for the modifiers, and so fires on release, unless it is
    // listed above.
    default: return true;
  }
}

bool fires_on(ShortcutAction action, shell::KeyState state) {
  // Each action answers to just one of the two events, so a full press and release of the key
  // dispatches it once.
  return waits_for_modifier_release(action) ? state == shell::KeyState::released : state == shell::KeyState::pressed;
}

void ShortcutDispatcher::on_key(ShortcutAction action, shell::KeyState state) {
  if (fires_on(action, state)) dispatch(action);
}

void ShortcutDispatcher::dispatch(ShortcutAction action) {
  if (!waits_for_modifier_release(action)) {
    // Runs on the caller's thread, without the flag or the main-thread post, so these actions
    // still work while another shortcut is waiting.
    route_(action);
    return;
  }
  bool expected = false;
  if (!release_pending_.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
    log_dropped(action, "another shortcut waits for its modifiers");
    return;
  }
  // Created only after the exchange has succeeded. Made earlier, the guard of a refused shortcut
  // would clear the flag that belongs to the one already waiting.
  auto pending = std::make_shared<PendingRelease>(shared_from_this(), &release_pending_);
  asio::co_spawn(
      executor_,
      [pending, action]() -> asio::awaitable<void> {
        ShortcutDispatcher& self = *pending->owner;
        if (!co_await wait_for_all_shortcut_modifiers_released(*self.probe_)) {
          log_dropped(action, "modifiers held");
          co_return;
        }
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        // The task takes copies of the route and the action, so it does not need the dispatcher to
        // outlive the coroutine. The flag is cleared once the task is posted, not once the action
        // has run.
        if (!self.post_main_([route = self.route_, action] { route(action); })) log_dropped(action, "main loop gone");
      },
      asio::detached);
}

void route_shortcut(tray::DesktopActions& actions, ShortcutAction action) {
  using capture::overlay::CaptureWorkflow;
  using tray::RecordingControl;
  auto phase = [&]() -> std::optional<RecordingPhase> {
    auto read = actions.recording_phase();
    // A failed read is treated like having no session: record then opens a new capture, while
    // pause and stop do nothing.
    if (!read) return std::nullopt;
    return *read;
  };
  switch (action) {
    case ShortcutAction::capture: actions.spawn_capture_request(CaptureWorkflow::screenshot, false); break;
    case ShortcutAction::captureText: actions.spawn_capture_request(CaptureWorkflow::text, false); break;
    case ShortcutAction::record: {
      // One recording at a time: during one, the shortcut brings its control
      // bar forward instead of opening a second overlay over it.
      auto current = phase();
      if (current && !recording::types::is_settled(*current)) {
        if (!actions.set_recording_controls_visible(true)) {
          const std::string phase_name(recording::types::phase_word(*current));
          log_dropped(action, "no control bar for the " + phase_name + " recording");
        }
        break;
      }
      actions.spawn_capture_request(CaptureWorkflow::recording, false);
      break;
    }
    case ShortcutAction::repeatLastRegion: actions.spawn_capture_request(CaptureWorkflow::screenshot, true); break;
    case ShortcutAction::pauseResumeRecording: {
      auto current = phase();
      // Acts only in the two steady phases. A second press while the session is still pausing or
      // resuming matches neither branch and is ignored, as is a missing session.
      if (current == RecordingPhase::recording) {
        actions.send_recording_control(RecordingControl::pause, RecordingPhase::pausing);
      } else if (current == RecordingPhase::paused) {
        actions.send_recording_control(RecordingControl::resume, RecordingPhase::resuming);
      }
      break;
    }
    case ShortcutAction::stopRecording: {
      auto current = phase();
      if (current == RecordingPhase::recording || current == RecordingPhase::paused) {
        actions.send_recording_control(RecordingControl::stop, RecordingPhase::stopping);
      }
      break;
    }
    case ShortcutAction::copyLastCapture: actions.copy_last_capture(); break;
    case ShortcutAction::openHistory: actions.open_quick_history_window(); break;
  }
}

}  // namespace velmora::lifecycle::shortcuts
