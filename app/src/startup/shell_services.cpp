/*
 * Connects the automation links and the shell's event handlers to the shared state and the
 * windows. A link passes from the shell services to the automation dispatcher, which calls back
 * into the link target for queries, captures and history items. The services exist before the
 * state does, so each method that needs the state or the target has an answer for the time before
 * attach; the window methods work from the start.
 */
#include "startup/shell_services.h"

#include "commands/app_state.h"
#include "core/log.h"
#include "history/commands.h"
#include "history/file_actions/delivery.h"
#include "history/recent.h"
#include "recording/windows/installed_windows.h"
#include "results/pins/pin_commands.h"
#include "shell/application.h"
#include "shell/main_thread.h"
#include "shell/window_openers.h"
#include "startup/quit.h"

namespace velmora::startup {
namespace {

// Owns the state strongly, so the state lives at least as long as the target. The openers and the
// capture starter may be empty, and both are tested before use.
class AppTarget final : public lifecycle::automation::AutomationTarget {
 public:
  AppTarget(std::shared_ptr<commands::AppState> state, std::shared_ptr<shell::WindowOpeners> openers,
            asio::any_io_executor executor, std::function<void(lifecycle::automation::CaptureWorkflow, bool)> start_capture)
      : state_(std::move(state)),
        openers_(std::move(openers)),
        executor_(std::move(executor)),
        start_capture_(std::move(start_capture)) {}

  bool capture_starting() override { return state_->capture_starting.load(); }
  bool capture_session_active() override { return state_->capture_session.context().has_value(); }
  // The qualifier is needed: inside the class the plain name finds this member and hides the free
  // function that judges the provider's status.
  bool recording_active() override { return startup::recording_active(state_->recording_provider.status()); }

  void spawn_capture_request(lifecycle::automation::CaptureWorkflow workflow, bool repeat_recent) override {
    // Runs before the starter is tested, so the coordinator goes away even when the capture can't
    // begin.
    if (auto shell = state_->desktop()) shell->destroy_window("coordinator");
    if (!start_capture_) {
      core::log::line("automation-capture-unavailable",
                      {{"workflow", workflow == lifecycle::automation::CaptureWorkflow::screenshot ? "screenshot" : "recording"}});
      return;
    }
    start_capture_(workflow, repeat_recent);
  }

  bool open_history_window() override { return openers_ && openers_->open_history_window().has_value(); }

  asio::any_io_executor executor() override { return executor_; }

  // Three answers: an error when the library is missing or the lookup fails, an empty optional
  // when there is no available screenshot, otherwise its id.
  std::expected<std::optional<std::string>, std::monostate> latest_available_screenshot() override {
    auto library = state_->history.get();
    if (!library) return std::unexpected(std::monostate{});
    auto latest = library->latest_available_screenshot();
    if (!latest) return std::unexpected(std::monostate{});
    if (!latest->has_value()) return std::optional<std::string>{};
    // The star unwraps the expected, the arrow the optional inside it; both were tested above.
    return std::optional<std::string>((*latest)->id);
  }

  // The id is taken by value because the coroutine's frame must own it: a reference could dangle
  // once the caller has moved on. An asio awaitable starts only when awaited, so the target must
  // still exist then. The preview below follows the same rule.
  asio::awaitable<bool> copy_history_item(std::string id) override {
    auto copied = co_await history::commands::copy_history_item(state_, std::move(id));
    co_return copied.has_value();
  }

  asio::awaitable<bool> preview_history_item(std::string id) override {
    auto shown = co_await history::file_actions::quick_look_item(state_, std::move(id));
    co_return shown.has_value();
  }

  void report_failure() override { history::recent::report_failure(*state_); }

 private:
  std::shared_ptr<commands::AppState> state_;
  std::shared_ptr<shell::WindowOpeners> openers_;
  asio::any_io_executor executor_;
  std::function<void(lifecycle::automation::CaptureWorkflow, bool)> start_capture_;
};


}  // namespace

std::shared_ptr<lifecycle::automation::AutomationTarget> make_link_target(
    std::shared_ptr<commands::AppState> state, std::shared_ptr<shell::WindowOpeners> openers,
    asio::any_io_executor executor, std::function<void(lifecycle::automation::CaptureWorkflow, bool)> start_capture) {
  return std::make_shared<AppTarget>(std::move(state), std::move(openers), std::move(executor),
                                     std::move(start_capture));
}

// Both callbacks share ownership of the state and ask the provider anew on each call, so the
// status is never a stored one.
RecordingControl recording_control(std::shared_ptr<commands::AppState> state) {
  return RecordingControl{[state] { return state->recording_provider.status(); },
                          [state] { return state->recording_provider.request_stop(); }};
}

// Until this call both pointers are null, and the methods below test for that.
void AppShellServices::attach(std::shared_ptr<commands::AppState> state,
                              std::shared_ptr<lifecycle::automation::AutomationTarget> links) {
  state_ = std::move(state);
  links_ = std::move(links);
}

std::vector<std::string> AppShellServices::window_labels() { return app_.window_labels(); }

// An early link is dropped, not kept for later. Its log entry is cut to the link size limit, so an
// overlong text can't swell the log.
void AppShellServices::dispatch_link(std::string_view text) {
  if (!links_) {
    core::log::line("automation-link-early", {{"link", std::string(text.substr(0, lifecycle::automation::kMaxLinkBytes))}});
    return;
  }
  lifecycle::automation::dispatch(links_, text);
}

void AppShellServices::report_failure() {
  if (state_) history::recent::report_failure(*state_);
}

// Without the recording windows there is no completed recording to archive
// before its window closes.
bool AppShellServices::recording_result_close_allowed(const std::string& label) {
  // Before attach `windows` is null as well, so the close is allowed.
  auto windows = state_ ? recording::windows::recording_windows_of(*state_) : nullptr;
  return !windows || windows->recording_result_close_allowed(label);
}

// The label is copied and looked up only when the job runs, so a window that has gone in the
// meantime is skipped. This object must outlive the job.
void AppShellServices::destroy_window(const std::string& label) {
  shell::main_thread::post([this, label] {
    if (shell::WebWindow* window = app_.window(label)) window->destroy();
  });
}

// Before attach the prefix alone decides: a pin control's id still gives true although no action
// follows, and other ids give false.
bool AppShellServices::dispatch_pin_control(std::string_view id) {
  if (!state_) return id.starts_with(results::pins::kControlPrefix);
  return results::pins::dispatch_pin_control(*state_, id);
}

bool AppShellServices::recording_active() {
  return state_ && startup::recording_active(state_->recording_provider.status());
}

// The interface returns nothing, so a failed opening is deliberately discarded here.
void AppShellServices::open_settings_window_route(const std::string& route,
                                                  const shell::SettingsRouteRequest& request) {
  (void)openers_.open_settings_window_route(route, request);
}

bool AppShellServices::present_interactive_window(const std::string& label) {
  return presentation_.present_interactive_window(label).has_value();
}

void AppShellServices::show_coordinator_window() { (void)openers_.show_coordinator_window(); }

}  // namespace velmora::startup
