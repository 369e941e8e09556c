#pragma once
// The setup hook: runs once on the main thread when the event loop is ready and
// builds every store of the application in a fixed order, registers the shared
// states, and decides whether the coordinator window is shown.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>

#include "bridge/bridge_context.h"
#include "core/async.h"
#include "capture/live_capture/backend.h"
#include "capture/overlay/capture_ports.h"
#include "core/json.h"
#include "lifecycle/application_menu/application_menu.h"
#include "lifecycle/tray/desktop_actions.h"
#include "shell/app_folders.h"
#include "shell/desktop_shell.h"
#include "shell/dock/dock_state.h"
#include "shell/tray.h"
#include "shell/window_openers.h"

namespace velmora::startup {

enum class SetupError {
  sessions_unavailable,  // the screenshot sessions folder could not be emptied and created
  settings_unavailable,  // settings.json could not be read or written
  history_unavailable,   // the history library could not be opened
  menu_unavailable,      // the application menu could not be built or installed
};

const char* message(SetupError error);

struct SetupInput {
  std::chrono::steady_clock::time_point started;
  bool show_coordinator_flag = false;
  shell::AppFolders folders;  // canonical, created
  // An automation session (a WebDriver) gets no pre-warmed capture overlay:
  // the driver would see that hidden window as one of the application's pages.
  bool warm_capture_overlay = true;
  // The running version and the compiled-in update channel.
  std::string version;
  std::vector<std::string> update_endpoints;
  std::string update_public_key;
};

struct SetupServices {
  bridge::BridgeContext& bridge;
  shell::dock::Dock& dock;
  shell::WindowOpeners& openers;
  // An event to every open window.
  std::function<void(std::string_view, const core::json::Json&)> emit_to_all;
  // The shell's services for command bodies (events, windows, dialogs).
  std::shared_ptr<shell::DesktopShell> desktop;
  // The overlay windows and the helper of capture starts; none in tests that
  // start no capture.
  std::shared_ptr<capture::overlay::CaptureServices> capture;
  // Live captures of the overlay through the helper; none in such tests either.
  std::shared_ptr<capture::live_capture::CaptureBackend> live_capture;
  // Realises and installs the application menu; none leaves the menu out.
  lifecycle::application_menu::MenuShell* menu_shell = nullptr;
  lifecycle::application_menu::AboutMetadata about;
  // The tray's and the shortcuts' actions over the state; none in tests
  // without a desktop, which then get no tray and no shortcut actions.
  std::function<std::shared_ptr<lifecycle::tray::DesktopActions>(std::shared_ptr<commands::AppState>)> make_actions;
  // The status-bar item (main thread).
  std::function<std::unique_ptr<shell::Tray>()> make_tray;
  // Adds a native listener of every event the application emits.
  std::function<void(std::function<void(const std::string&, const core::json::Json&)>)> listen_events;
  // The blocking pool, for start-up maintenance and resource samples.
  asio::any_io_executor blocking;
};

struct SetupOutcome {
  std::shared_ptr<commands::AppState> state;
  bool settings_missing = false;
  bool shortcuts_ok = false;
  bool coordinator_shown = false;
  // The tray and the shortcut dispatch, kept until the event loop has ended.
  std::shared_ptr<void> desktop_parts;
  // The periodic resource sample: aborted at exit, or its timer holds the pools.
  core::async::TaskHandle resource_samples;
};

std::expected<SetupOutcome, SetupError> run_setup(const SetupInput& input, const SetupServices& services);

}  // namespace velmora::startup
