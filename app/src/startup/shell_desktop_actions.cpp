/*
 * Carries out the tray's and the shortcuts' actions on the running application. An action that
 * needs the shared state locks a weak pointer for the length of the call and gives up when the
 * state is gone; the others go straight to the shell objects in the parts. Threads matter here:
 * calls on the recording windows are brought to the main thread, while recording controls sent
 * from the main thread, and the clipboard copy, are moved to the task pool.
 */
#include "startup/shell_desktop_actions.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <future>

#include "capture/coordinator/coordinator_notice.h"
#include "capture/overlay/capture_start.h"
#include "commands/app_state.h"
#include "core/log.h"
#include "shell/image_clipboard.h"
#include "recording/commands/control_commands.h"
#include "recording/windows/installed_windows.h"
#include "results/pins/linux/restore_pin_window.h"
#include "shell/application.h"
#include "shell/dock/dock_state.h"
#include "shell/main_thread.h"
#include "shell/web_window.h"
#include "shell/window_openers.h"
#include "shell/window_presentation/window_presentation.h"

namespace velmora::startup {

namespace {

using capture::overlay::CaptureWorkflow;
using lifecycle::tray::RecordingControl;

recording::protocol::RecordingControlAction control_action(RecordingControl control) {
  using Action = recording::protocol::RecordingControlAction;
  switch (control) {
    case RecordingControl::pause: return Action::pause;
    case RecordingControl::resume: return Action::resume;
    case RecordingControl::stop: return Action::stop;
    case RecordingControl::cancel: return Action::cancel;
  }
  // Reached only by a value that has no case above. The switch has no default label, so a compiler
  // that checks enum switches can point out a new enumerator.
  return Action::cancel;
}

// The word is used for the log only. It views a string literal, so it stays valid after the call.
std::string_view workflow_word(CaptureWorkflow workflow) {
  switch (workflow) {
    case CaptureWorkflow::screenshot: return "screenshot";
    case CaptureWorkflow::text: return "text";
    case CaptureWorkflow::recording: return "recording";
  }
  return "screenshot";
}

// Runs `work` on the main thread and waits for its answer; at once when already
// there. The main loop never waits for the callers, so this cannot deadlock.
template <class F>
auto on_main(F work) -> decltype(work()) {
  // Without this branch the main thread would queue the work for itself and then block in get(),
  // waiting for a job that only it can run.
  if (shell::main_thread::is_current()) return work();
  using R = decltype(work());
  // Shared by this frame and the posted job: the waiter may wake and return while set_value is
  // still finishing, and the job's copy keeps the promise alive until then.
  auto done = std::make_shared<std::promise<R>>();
  auto answer = done->get_future();
  // The caller stays blocked until the work has run, so `work` may capture the caller's locals by
  // reference, as the recording window calls below do.
  shell::main_thread::post([done, work = std::move(work)]() mutable { done->set_value(work()); });
  return answer.get();
}

class ShellDesktopActions final : public lifecycle::tray::DesktopActions {
 public:
  ShellDesktopActions(DesktopActionParts parts, std::shared_ptr<commands::AppState> state)
      : parts_(std::move(parts)), state_(std::move(state)) {}

  void spawn_capture_request(CaptureWorkflow workflow, bool repeat_last_region) override {
    auto state = state_.lock();
    if (!state) {
      core::log::line("capture-request-unavailable", {{"workflow", std::string(workflow_word(workflow))}});
      return;
    }
    capture::overlay::spawn_capture_request(state, workflow, repeat_last_region);
  }

  // An error means the phase could not be read. It is kept apart from an answer of the provider,
  // which is passed on unchanged, empty optional included.
  std::expected<std::optional<Phase>, std::string> recording_phase() override {
    auto state = state_.lock();
    if (!state) return std::unexpected(std::string("application state gone"));
    auto status = state->recording_provider.status();
    if (!status) return std::unexpected(std::string("recording state unavailable"));
    return *status;
  }

  // The result depends on the thread. Off the main thread it says whether the control was
  // accepted; on the main thread true means only that the send was queued, and a later refusal
  // shows up in the log alone.
  bool send_recording_control(RecordingControl control, Phase entering) override {
    auto state = state_.lock();
    if (!state) return false;
    // Holds the state strongly, so it lives until a queued send has run, even if its other owners
    // let go meanwhile.
    auto send = [state, action = control_action(control), entering] {
      auto sent = recording::commands::control_live_recording(state, action, entering);
      if (!sent) core::log::line("recording-control-refused", {{"error", std::string(recording::name(sent.error()))}});
      return sent.has_value();
    };
    // The send writes the session's folder, so the tray's menu hands it to
    // the task pool as the bar's commands go; the shortcuts arrive there.
    if (!shell::main_thread::is_current()) return send();
    // The queued send can't report back, so a missing provider or live session is caught here,
    // while the caller can still be told.
    if (auto provider = state->recording_provider.installed(); !provider || !provider->live_session()) return false;
    asio::post(parts_.tasks, [send] { send(); });
    return true;
  }

  // False also covers a missing state or missing recording windows; in those cases there is no hop
  // to the main thread.
  bool recording_controls_visible() override {
    auto windows = recording_windows();
    return windows && on_main([&windows] { return windows->recording_control_is_visible(); });
  }

  bool set_recording_controls_visible(bool visible) override {
    auto windows = recording_windows();
    return windows && on_main([&windows, visible] { return windows->set_recording_control_visibility(visible).has_value(); });
  }

  bool request_recording_cancel_confirmation() override {
    auto windows = recording_windows();
    return windows && on_main([&windows] { return windows->request_recording_cancel_confirmation().has_value(); });
  }
  // Nobody waits for this one, so the caller goes on before the window is closed. The job uses
  // `this`, which must still exist when it runs.
  void close_recording_border_window() override {
    shell::main_thread::post([this] { parts_.openers.close_recording_border_window(); });
  }

  bool open_history_window() override { return parts_.openers.open_history_window().has_value(); }
  bool open_quick_history_window() override { return parts_.openers.open_quick_history_window().has_value(); }
  bool open_settings_window() override {
    return parts_.openers.open_settings_window_route("index.html?view=settings", shell::SettingsRouteRequest{})
        .has_value();
  }

  // The notice is published first because the event has no payload: it only tells the coordinator
  // that something is there to fetch. If the window can't be shown, the notice stays published and
  // no event is sent.
  void show_permission_help() override {
    auto state = state_.lock();
    if (!state) return;
    (void)state->coordinator_notices.publish(
        capture::coordinator::CoordinatorNotice{capture::coordinator::PermissionHelpNotice{}});
    if (!parts_.openers.show_coordinator_window()) return;
    parts_.app.emit_to("coordinator", "coordinator-notice-available", nullptr);
  }

  void copy_last_capture() override {
    // co_spawn is given the lambda itself, not the awaitable from calling it, so the captured
    // pointer lives as long as the coroutine. The capture is weak, so a copy still waiting in the
    // pool doesn't hold the state; once locked, the state is held until the copy ends.
    asio::co_spawn(
        parts_.tasks,
        [weak = state_]() -> asio::awaitable<void> {
          auto state = weak.lock();
          if (!state) co_return;
          auto library = state->history.get();
          if (!library) co_return;
          auto latest = library->latest_available_screenshot();
          // The first test is a failed lookup, the second a library with no available screenshot.
          // Both end without a copy.
          if (!latest || !*latest) co_return;
          (void)co_await shell::image_clipboard::copy_image_file(state->helper.path(), (*latest)->media_path);
        },
        asio::detached);
  }

  std::vector<std::string> window_labels() override { return parts_.app.window_labels(); }

  bool set_window_title(const std::string& label, const std::string& title) override {
    shell::WebWindow* window = parts_.app.window(label);
    if (window == nullptr) return false;
    window->set_title(title);
    return true;
  }

  // True means a window with this label existed; it is hidden before it leaves the dock, and it
  // isn't destroyed, so restore_pin can find it again by label.
  bool hide_pin(const std::string& label) override {
    shell::WebWindow* window = parts_.app.window(label);
    if (window == nullptr) return false;
    window->hide();
    parts_.dock.leave_window(label);
    return true;
  }

  // The order counts: the window is presented only after it has been restored, and a failure of
  // either step gives false.
  bool restore_pin(const std::string& label) override {
    shell::WebWindow* window = parts_.app.window(label);
    if (window == nullptr || !results::pins::linux_platform::restore_pin_window(*window)) return false;
    return parts_.presentation.present_interactive_window(label).has_value();
  }

  void quit(int code) override { parts_.app.quit(code); }

 private:
  // Null when the state is gone. Callers test the pointer before they use it and keep it for the
  // whole window call.
  std::shared_ptr<recording::windows::RecordingWindows> recording_windows() {
    auto state = state_.lock();
    if (!state) return nullptr;
    return recording::windows::recording_windows_of(*state);
  }

  DesktopActionParts parts_;
  // Weak: the state holds the shortcut registry, whose dispatch holds us.
  std::weak_ptr<commands::AppState> state_;
};

}  // namespace

// Only a weak pointer to `state` is kept, so the caller must hold an owner of its own for the
// actions to have any state to work on.
std::shared_ptr<lifecycle::tray::DesktopActions> make_shell_desktop_actions(DesktopActionParts parts,
                                                                    std::shared_ptr<commands::AppState> state) {
  return std::make_shared<ShellDesktopActions>(std::move(parts), std::move(state));
}

}  // namespace velmora::startup
