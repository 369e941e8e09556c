#pragma once
// The event handlers' view of the running application: the shell's windows,
// the window openers and presentation, and (once the setup hook has built it)
// the shared state with its automation target. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lifecycle/automation/automation.h"
#include "lifecycle/shell_events/event_handlers.h"
#include "shell/window_presentation/window_presentation.h"
#include "startup/quit.h"

namespace velmora::shell {
class Application;
}
namespace velmora::commands {
struct AppState;
}

namespace velmora::startup {

// The links' target backed by the shared state and the window openers.
// `start_capture` begins the capture of a workflow (the coordinator is
// destroyed first); without it a capture link is logged and does nothing.
std::shared_ptr<lifecycle::automation::AutomationTarget> make_link_target(
    std::shared_ptr<commands::AppState> state, std::shared_ptr<shell::WindowOpeners> openers,
    asio::any_io_executor executor,
    std::function<void(lifecycle::automation::CaptureWorkflow, bool repeat_recent)> start_capture);

// The quit's view of the shared state's recording provider.
RecordingControl recording_control(std::shared_ptr<commands::AppState> state);

class AppShellServices final : public lifecycle::shell_events::ShellServices {
 public:
  AppShellServices(shell::Application& app, shell::WindowOpeners& openers,
                   shell::window_presentation::WindowPresentation& presentation)
      : app_(app), openers_(openers), presentation_(presentation) {}

  // After the setup hook; until then links are logged and nothing records.
  void attach(std::shared_ptr<commands::AppState> state, std::shared_ptr<lifecycle::automation::AutomationTarget> links);

  std::vector<std::string> window_labels() override;
  void dispatch_link(std::string_view text) override;
  void report_failure() override;
  bool recording_result_close_allowed(const std::string& label) override;
  void destroy_window(const std::string& label) override;
  bool dispatch_pin_control(std::string_view id) override;
  bool recording_active() override;
  void open_settings_window_route(const std::string& route, const shell::SettingsRouteRequest& request) override;
  bool present_interactive_window(const std::string& label) override;
  void show_coordinator_window() override;

 private:
  shell::Application& app_;
  shell::WindowOpeners& openers_;
  shell::window_presentation::WindowPresentation& presentation_;
  std::shared_ptr<commands::AppState> state_;
  std::shared_ptr<lifecycle::automation::AutomationTarget> links_;
};

}  // namespace velmora::startup
