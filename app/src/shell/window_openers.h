#pragma once
// One opener per application window that many places open (tray, menus,
// shortcuts, links, the web interface): it reuses an open window or builds one
// through window presentation. Also the bodies of the window commands.
//
// Main thread: every opener makes window requests.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "bridge/command_error.h"
#include "bridge/window_services.h"
#include "core/json.h"
#include "settings/app_settings.h"
#include "shell/window_presentation/window_presentation.h"

namespace velmora::shell {

// What an already open settings window should do besides coming forward.
struct SettingsRouteRequest {
  struct None {};
  struct Update {};
  struct Section {
    std::string name;
  };
  std::variant<None, Update, Section> value = None{};
};

struct OpenerHooks {
  std::function<std::optional<settings::AppSettings>()> read_settings;
  // Delivers an event to one window.
  std::function<void(const std::string& label, const std::string& event, core::json::Json payload)> emit_to;
  // An ordinary close request, answered by the application's close rules.
  std::function<void(const std::string& label)> request_close;
};

class WindowOpeners final : public bridge::WindowServices {
 public:
  WindowOpeners(window_presentation::PresentationShell& shell, window_presentation::WindowPresentation& presentation,
                OpenerHooks hooks)
      : shell_(shell), presentation_(presentation), hooks_(std::move(hooks)) {}

  std::expected<void, bridge::CommandError> open_history_window();
  std::expected<void, bridge::CommandError> open_quick_history_window();
  std::expected<void, bridge::CommandError> open_settings_window_route(const std::string& route,
                                                                        const SettingsRouteRequest& request);
  // The home window: built once (440 x 520, "Velmora") and presented.
  window_presentation::ShellResult<> show_coordinator_window();

  std::string editor_window_title();
  std::string recording_window_title();
  void close_recording_border_window();

  // The window commands.
  std::expected<void, bridge::CommandError> show_history(const std::string& caller) override;
  std::expected<void, bridge::CommandError> show_settings(const std::string& caller) override;
  std::expected<void, bridge::CommandError> show_recovery_center() override;
  std::expected<void, bridge::CommandError> show_coordinator() override;
  std::expected<void, bridge::WindowReadyError> interactive_window_ready(const std::string& caller,
                                                                         const std::string& token,
                                                                         bool dark) override;

 private:
  struct Spec {
    std::string label;
    std::string route;
    std::string title;
    window_presentation::WindowSizes sizes;
  };
  // false on any failure; the caller reports its own error.
  bool open(const Spec& spec, const std::function<bool()>& on_existing);

  window_presentation::PresentationShell& shell_;
  window_presentation::WindowPresentation& presentation_;
  OpenerHooks hooks_;
};

}  // namespace velmora::shell
