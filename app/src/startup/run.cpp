#include "startup/run.h"

#include <asio/post.hpp>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "commands/dispatch.h"
#include "context/application_context.h"
#include "core/log.h"
#include "dock/dock_state.h"
#include "overlay/window_openers.h"
#include "scroll_capture/activity.h"
#include "scroll_capture/commands.h"
#include "scroll_capture/controller.h"
#include "scroll_capture/linux/gtk_scroll_windows.h"
#include "scroll_capture/linux/x11_scroll_input.h"
#include "shell/application.h"
#include "shell/desktop_shell_adapter.h"
#include "shell/main_thread.h"
#include "shell/single_instance.h"
#include "startup/setup.h"
#include "startup/start_flags.h"
#include "window_presentation/linux/gtk_presentation_shell.h"
#include "window_presentation/window_presentation.h"

namespace velmora::startup {
namespace {

constexpr int kContextFailureStatus = 101;

shell::AppAssetResolver asset_resolver(const context::ApplicationContext& context) {
  return [bundle = context.web_bundle, policy = context::policy_text(context.content_security_policy)](
             std::string_view path) -> std::optional<shell::ServedAsset> {
    auto served = context::resolve_web_asset(bundle, policy, path);
    if (!served) {
      core::log::line("web-asset-failed", {{"path", std::string(path)}, {"error", context::message(served.error())}});
      return std::nullopt;
    }
    return shell::ServedAsset{std::move(served->content), std::move(served->content_type),
                              served->content_security_policy.value_or("")};
  };
}

}  // namespace

int run(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  core::log::set_program("velmora");
  std::span<const char* const> arguments(const_cast<const char* const*>(argv), static_cast<std::size_t>(argc));
  const bool show_coordinator = show_coordinator_flag(arguments);
  std::vector<std::string> launch_args(argv + 1, argv + argc);
  bool automation = false;
  for (const std::string& arg : launch_args) automation = automation || arg == "--automation";

  // The single-instance guard comes first: a second launch hands its arguments
  // to the running instance and ends before GTK starts.
  auto runtime = shell::instance_folder(shell::process_env("XDG_RUNTIME_DIR"));
  if (!runtime) {
    std::fprintf(stderr, "velmora: %s\n", shell::message(runtime.error()));
    return 1;
  }
  auto instance = shell::SingleInstance::acquire(*runtime, "com.velmora.desktop", launch_args);
  if (!instance) {
    std::fprintf(stderr, "velmora: %s\n", shell::message(instance.error()));
    return 1;
  }
  if (instance->role() == shell::SingleInstance::Role::forwarded) return 0;

  auto context = context::build_on_context_thread(
      [] { return context::build_application_context(context::embedded_web_bundle()); });
  if (!context) {
    std::fprintf(stderr, "velmora: the application context could not be built: %s\n", context::message(context.error()));
    return kContextFailureStatus;
  }

  auto folders = shell::resolve_app_folders(shell::process_env, context->identifier);
  if (!folders) {
    std::fprintf(stderr, "velmora failed to start: %s\n", shell::message(folders.error()));
    return 1;
  }
  shell::ShellOptions options;
  options.identifier = context->identifier;
  options.app_assets = asset_resolver(*context);
  options.asset_scope = context->asset_scope;
  options.access_list = context->access_list;
  options.automation = automation;
  auto built = shell::Application::create(std::move(options), *folders);
  if (!built) {
    std::fprintf(stderr, "velmora failed to start: %s\n", shell::message(built.error()));
    return 1;
  }
  shell::Application& app = **built;

  window_presentation::linux_platform::GtkPresentationShell presentation_shell(app);
  dock::Dock dock(
      [](std::function<void()> task) {
        shell::main_thread::post(std::move(task));
        return true;
      },
      [&app](dock::ActivationPolicy policy) { app.set_regular_activation(policy == dock::ActivationPolicy::regular); });

  auto bridge = commands::make_bridge_context(commands::Runtime{
      app.pools().tasks(), asio::make_strand(asio::any_io_executor(app.pools().blocking()))});
  auto read_settings = [bridge]() -> std::optional<settings::AppSettings> {
    auto state = bridge->states.state();
    if (!state) return std::nullopt;
    auto current = state->settings.get();
    if (!current) return std::nullopt;
    return std::move(*current);
  };
  window_presentation::WindowPresentation presentation(presentation_shell, dock, read_settings);
  auto openers = std::make_shared<overlay::WindowOpeners>(
      presentation_shell, presentation,
      overlay::OpenerHooks{read_settings,
                           [&app](const std::string& label, const std::string& event, core::json::Json payload) {
                             app.emit_to(label, event, std::move(payload));
                           },
                           [&app](const std::string& label) {
                             if (shell::WebWindow* window = app.window(label)) window->request_close();
                           }});
  bridge->windows = openers;
  app.set_command_handler(commands::make_command_handler(bridge));

  // Window events: a close of the coordinator is refused and the window is
  // destroyed instead; a destroyed window leaves no readiness record and no
  // ownership behind.
  app.set_close_filter([&app](const std::string& label) {
    if (label != "coordinator") return true;
    shell::main_thread::post([&app] {
      if (shell::WebWindow* coordinator = app.window("coordinator")) coordinator->destroy();
    });
    return false;
  });
  // The scrolling capture is cancelled before any other bookkeeping of the
  // window goes, so its owner editor hears of it first.
  app.add_destroy_hook([bridge, &app](const std::string& label) {
    if (label != scroll_capture::kControllerLabel) return;
    auto state = bridge->states.state();
    if (!state) return;
    scroll_capture::handle_controller_destroyed(state, [&app](std::function<void()> work) {
      asio::post(asio::any_io_executor(app.pools().blocking()), std::move(work));
    });
  });
  app.add_destroy_hook([&presentation, &dock](const std::string& label) {
    presentation.forget_window(label);
    dock.leave_editor(label);
    dock.leave_window(label);
  });
  instance->serve([&openers = *openers](std::vector<std::string> launch) {
    std::string joined;
    for (const std::string& arg : launch) joined += (joined.empty() ? "" : " ") + arg;
    core::log::line("second-launch", {{"args", joined}});
    if (auto shown = openers.show_coordinator_window(); !shown) {
      core::log::line("coordinator-failed", {{"error", shown.error().what}});
    }
  });

  // The setup hook: nothing waits on the main loop yet, and no command can
  // arrive before the state it registers exists (no window has loaded a page).
  auto outcome = run_setup(SetupInput{started, show_coordinator, app.folders()}, SetupServices{*bridge, dock, *openers,
                                          [&app](std::string_view event, const core::json::Json& payload) {
                                            app.emit(std::string(event), payload);
                                          },
                                          shell::make_desktop_shell(app)});
  if (!outcome) {
    std::fprintf(stderr, "velmora failed to start: %s\n", message(outcome.error()));
    bridge->windows.reset();
    return 1;
  }

  if (auto state = bridge->states.state()) {
    state->scroll_windows = std::make_shared<scroll_capture::linux::GtkScrollWindows>(
        app, [&dock](const std::string& label) { return dock.is_editor(label); });
    state->scroll_input = std::make_shared<scroll_capture::linux::X11ScrollInput>(
        [accessibility = bridge->accessibility] { return accessibility && accessibility->trusted(); });
    if (!scroll_capture::install_scroll_monitor(state)) core::log::line("scroll-monitor-unavailable", {});
  }

  int code = app.run();
  bool restart = app.restart_requested();
  bridge->windows.reset();
  built->reset();
  if (restart) {
    shell::restart_process(argv);
    return 1;
  }
  return code;
}

}  // namespace velmora::startup
