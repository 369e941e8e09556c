#include "startup/run.h"

#include <asio/post.hpp>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "capture/linux/shell_capture_desktop.h"
#include "capture/linux/wayland_editor_windows.h"
#include "capture/linux/x11_editor_windows.h"
#include "capture/live_capture/provider_backend.h"
#include "capture/overlay/capture_labels.h"
#include "capture/overlay/capture_overlays.h"
#include "capture/overlay/capture_start.h"
#include "capture/overlay/provider_capture_helper.h"
#include "capture/panel/linux/wayland_capture_windows.h"
#include "capture/panel/linux/x11_capture_windows.h"
#include "capture/scrolling/activity.h"
#include "capture/scrolling/commands.h"
#include "capture/scrolling/controller.h"
#include "capture/scrolling/linux/gtk_scroll_windows.h"
#include "capture/scrolling/linux/x11_scroll_input.h"
#include "commands/app_state.h"
#include "commands/dispatch.h"
#include "core/log.h"
#include "history/commands.h"
#include "lifecycle/application_menu/application_menu.h"
#include "lifecycle/application_menu/linux/gtk_menu_shell.h"
#include "lifecycle/automation/automation.h"
#include "lifecycle/shell_events/event_handlers.h"
#include "platform/install_root.h"
#include "platform/linux/capture_provider.h"
#include "platform/linux/session_detection.h"
#include "recording/windows/linux/recording_windows_install.h"
#include "results/hdr/preview/preview.h"
#include "results/pins/linux/gtk_pin_windows.h"
#include "shell/app_icon/linux/window_icon.h"
#include "shell/application.h"
#include "shell/detached_clipboard.h"
#include "shell/dock/dock_state.h"
#include "shell/exit_signals.h"
#include "shell/file_chooser.h"
#include "shell/main_thread.h"
#include "shell/single_instance.h"
#include "shell/tray.h"
#include "shell/window_openers.h"
#include "shell/window_presentation/external_activation.h"
#include "shell/window_presentation/linux/gtk_presentation_shell.h"
#include "shell/window_presentation/window_presentation.h"
#include "startup/context/application_context.h"
#include "startup/desktop_shell_adapter.h"
#include "startup/quit.h"
#include "startup/setup.h"
#include "startup/shell_desktop_actions.h"
#include "startup/shell_services.h"
#include "startup/start_flags.h"

namespace velmora::startup {
namespace {

constexpr int kContextFailureStatus = 101;

shell::AppAssetResolver asset_resolver(const context::ApplicationContext& context, std::string_view media_origin) {
  std::string policy = context::policy_text(context::with_media_origin(context.content_security_policy, media_origin));
  return [bundle = context.web_bundle, policy = std::move(policy)](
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

asio::awaitable<void> wait_for_activation(std::int32_t pid) {
  (void)shell::window_presentation::activate_external_application(static_cast<std::uint32_t>(pid)).get();
  co_return;
}

// The activation answers on a future, so it is waited for on the blocking pool.
asio::awaitable<void> activate_on(asio::any_io_executor blocking, std::int32_t pid) {
  co_await asio::co_spawn(blocking, wait_for_activation(pid), asio::use_awaitable);
}

// The arguments that are links, as a desktop's Exec=velmora %u hands them over.
std::vector<std::string> launch_links(const std::vector<std::string>& arguments) {
  std::vector<std::string> links;
  for (const std::string& argument : arguments) {
    if (argument.starts_with("velmora:")) links.push_back(argument);
  }
  return links;
}

}  // namespace

int run(int argc, char** argv) {
  // The chooser process (shell/file_chooser.h) is this program too, and
  // shares nothing of a start but GTK.
  if (argc == 2 && std::string_view(argv[1]) == shell::file_chooser::kFlag) return shell::file_chooser::run();
  const auto started = std::chrono::steady_clock::now();
  // Opened before anything can install an update: the handle names the tree
  // this process runs from.
  (void)platform::InstallRoot::current();
  core::log::set_program("velmora");
  std::span<const char* const> arguments(const_cast<const char* const*>(argv), static_cast<std::size_t>(argc));
  const bool show_coordinator = show_coordinator_flag(arguments);
  std::vector<std::string> launch_args(argv + 1, argv + argc);
  const TestHooks hooks = test_hooks(launch_args, shell::process_env(kTestHooksVariable));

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

  // Before any command can ask what the session allows.
  platform::set_running_session(platform::linux::detect_session());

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
  options.asset_scope = context->asset_scope;
  options.access_list = context->access_list;
  options.automation = hooks.automation;
  options.mock_capture_devices = hooks.mock_capture_devices;
  auto built = shell::Application::create(std::move(options), *folders);
  if (!built) {
    std::fprintf(stderr, "velmora failed to start: %s\n", shell::message(built.error()));
    return 1;
  }
  shell::Application& app = **built;
  // The tray asks the session bus for a StatusNotifier host before it makes
  // its item. Made here, its bus connection (a thread of GDBus's) is made while
  // the state below is set up, and the question goes out on the main loop's
  // first turn instead of a connection's round trips later. The setup installs
  // this tray.
  auto early_tray = std::make_shared<std::unique_ptr<shell::Tray>>(
      shell::make_tray("velmora-tray", app.folders().cache + "/tray"));
  shell::app_icon::linux_platform::install_default_window_icon();
  app.set_asset_resolver(asset_resolver(*context, app.media_origin()));

  shell::window_presentation::linux_platform::GtkPresentationShell presentation_shell(app);
  shell::dock::Dock dock(
      [](std::function<void()> task) {
        shell::main_thread::post(std::move(task));
        return true;
      },
      [&app](shell::dock::ActivationPolicy policy) { app.set_regular_activation(policy == shell::dock::ActivationPolicy::regular); });

  auto bridge = commands::make_bridge_context(bridge::Runtime(app.pools().tasks(), app.pools().blocking()));
  shell::detached_clipboard::start(app.pools().tasks());
  auto read_settings = [bridge]() -> std::optional<settings::AppSettings> {
    auto state = bridge->states.state();
    if (!state) return std::nullopt;
    auto current = state->settings.get();
    if (!current) return std::nullopt;
    return std::move(*current);
  };
  shell::window_presentation::WindowPresentation presentation(presentation_shell, dock, read_settings);
  auto openers = std::make_shared<shell::WindowOpeners>(
      presentation_shell, presentation,
      shell::OpenerHooks{read_settings,
                           [&app](const std::string& label, const std::string& event, core::json::Json payload) {
                             app.emit_to(label, event, std::move(payload));
                           },
                           [&app](const std::string& label) {
                             if (shell::WebWindow* window = app.window(label)) window->request_close();
                           }});
  bridge->windows = openers;
  app.set_command_handler(commands::make_command_handler(bridge));

  // The handlers of run, window and menu events and of later launches; they act
  // through the shared state once the setup hook has registered it.
  AppShellServices handlers(app, *openers, presentation);
  app.set_close_filter(
      [&handlers](const std::string& label) { return lifecycle::shell_events::close_requested(handlers, label); });
  // Camera and microphone previews belong to the overlays of the capture in
  // progress; a window of an ended capture or any other page gets no device.
  app.set_media_filter([bridge](const std::string& label) {
    auto session = capture::overlay::capture_session_of_label(label);
    auto state = bridge->states.state();
    if (!session || !state) return false;
    auto live = state->capture_session.id();
    return live && *live == *session;
  });
  lifecycle::shell_events::WindowTeardown teardown;
  teardown.hdr_preview = [](const std::string& label) { results::hdr::preview::close(label); };
  teardown.readiness = [&presentation](const std::string& label) { presentation.forget_window(label); };
  teardown.dock_editor = [&dock](const std::string& label) { dock.leave_editor(label); };
  teardown.dock_window = [&dock](const std::string& label) { dock.leave_window(label); };
  // The scrolling capture is cancelled before any other bookkeeping of the
  // window goes, so its owner editor hears of it first.
  app.add_destroy_hook([bridge, &app](const std::string& label) {
    if (label != capture::scrolling::kControllerLabel) return;
    auto state = bridge->states.state();
    if (!state) return;
    capture::scrolling::handle_controller_destroyed(state, [&app](std::function<void()> work) {
      asio::post(asio::any_io_executor(app.pools().blocking()), std::move(work));
    });
  });
  // Capture-overlay bookkeeping runs before the Dock owners forget the window,
  // so a destroyed capture editor is still known as one.
  app.add_destroy_hook([bridge](const std::string& label) {
    if (auto state = bridge->states.state()) capture::overlay::handle_capture_overlay_destroyed(state, label);
  });
  app.add_destroy_hook(
      [&teardown](const std::string& label) { lifecycle::shell_events::window_destroyed(teardown, label); });

  // Quit (the application menu, Ctrl+Q) is an exit request without a code.
  std::shared_ptr<commands::AppState> shared_state;
  auto exit_requested = [&app, &shared_state](std::optional<int> code) {
    if (lifecycle::shell_events::exit_vetoed(code, app.window_labels().size())) return;
    auto exit = [&app, code] { app.quit(code.value_or(0)); };
    if (!shared_state) return exit();
    quit_after_recording(recording_control(shared_state), app.pools().tasks(), exit);
  };
  // A session's log-out, a `kill`, Control+C in a terminal: the same exit as
  // Quit, with a code, as no window needs to be open.
  shell::ExitSignals exit_signals([&exit_requested](int signal) {
    core::log::line("exit-signal", {{"signal", std::to_string(signal)}});
    exit_requested(0);
  });
  // Closing the last window asks to exit like a desktop would; the handler
  // refuses, and the application stays with its tray.
  app.add_destroy_hook([&app, &exit_requested](const std::string&) {
    if (app.window_labels().empty()) exit_requested(std::nullopt);
  });

  namespace application_menu = lifecycle::application_menu;
  // Released before the shell: it takes its keys off the shell's windows.
  auto menu_shell = std::make_unique<application_menu::linux_menu::GtkApplicationMenu>(
      app, application_menu::linux_menu::MenuActions{
               [&handlers](const std::string& id) { lifecycle::shell_events::menu_event(handlers, id); },
               [&exit_requested] { exit_requested(std::nullopt); }});
  app.add_create_hook([shell = menu_shell.get()](shell::WebWindow& window) { shell->window_created(window); });
  const application_menu::AboutMetadata about{context->product_name, context->version, std::nullopt, std::nullopt};
  // The first menu: system language, items enabled, handles dropped, so it
  // never follows the recording state.
  if (auto first = application_menu::build_application_menu_for_language(*menu_shell, about,
                                                                          settings::Language::system, false);
      !first || !menu_shell->install(std::move(first->menu))) {
    std::fprintf(stderr, "velmora failed to start: %s\n",
                 application_menu::message(application_menu::MenuError::create_failed));
    return 1;
  }

  instance->serve([&handlers](std::vector<std::string> launch) {
    core::log::line("second-launch", {{"count", std::to_string(launch.size())}});
    lifecycle::shell_events::focus_existing_instance(handlers, launch);
  });

  auto capture = std::make_shared<capture::overlay::CaptureServices>();
  capture::panel::linux::ShellParts capture_parts{
      app, presentation, [&openers = *openers] { return openers.show_coordinator_window().has_value(); }};
  // The session decided at start: its compositor's surfaces, or X11's.
  capture->windows = platform::running_session().kind == core::SessionKind::wayland
                         ? capture::panel::linux::make_wayland_capture_windows(std::move(capture_parts))
                         : capture::panel::linux::make_x11_capture_windows(std::move(capture_parts));
  // One provider for every helper run, so its worker and slot are shared.
  auto provider = platform::linux::LinuxCaptureProvider::create(
      app.pools().tasks(), platform::linux::default_helper_path(), platform::linux::make_device_node_probe());
  capture->helper = capture::overlay::make_provider_capture_helper(provider);
  auto live_capture = std::make_shared<capture::live_capture::ProviderBackend>(
      provider, [blocking = asio::any_io_executor(app.pools().blocking())](std::int32_t pid) {
        return activate_on(blocking, pid);
      });
  capture->tasks = app.pools().tasks();
  capture->blocking = asio::any_io_executor(app.pools().blocking());
  capture->dock = &dock;
  if (hooks.warm_overlay_lifetime) capture->timings.warm_retirement = *hooks.warm_overlay_lifetime;
  if (hooks.readiness_limit) capture->timings.readiness_limit = *hooks.readiness_limit;

  // The setup hook: nothing waits on the main loop yet, and no command can
  // arrive before the state it registers exists (no window has loaded a page).
  SetupServices services{*bridge,
                         dock,
                         *openers,
                         [&app](std::string_view event, const core::json::Json& payload) {
                           app.emit(std::string(event), payload);
                         },
                         make_desktop_shell(app, &dock, {&presentation, openers.get()}),
                         capture,
                         live_capture,
                         menu_shell.get(),
                         about,
                         {},
                         {},
                         {},
                         {}};
  services.make_actions = [&app, &openers = *openers, &presentation, &dock](std::shared_ptr<commands::AppState> state) {
    return make_shell_desktop_actions(DesktopActionParts{app, openers, presentation, dock, app.pools().tasks()},
                                      std::move(state));
  };
  services.make_tray = [&app, early_tray]() -> std::unique_ptr<shell::Tray> {
    if (*early_tray) return std::move(*early_tray);
    return shell::make_tray("velmora-tray", app.folders().cache + "/tray");
  };
  services.listen_events = [&app](std::function<void(const std::string&, const core::json::Json&)> listener) {
    app.add_event_listener(std::move(listener));
  };
  services.blocking = asio::any_io_executor(app.pools().blocking());
  SetupInput input{.started = started,
                   .show_coordinator_flag = show_coordinator,
                   .folders = app.folders(),
                   .warm_capture_overlay = !hooks.automation,
                   .version = context->version,
                   .update_endpoints = context->updater.endpoints,
                   .update_public_key = context->updater.pubkey};
  auto outcome = run_setup(input, services);
  if (!outcome) {
    std::fprintf(stderr, "velmora failed to start: %s\n", message(outcome.error()));
    bridge->windows.reset();
    app.close();
    return 1;
  }

  shared_state = outcome->state;
  // Before the main loop runs, so no capture can start without it.
  auto capture_labels = std::make_shared<capture::linux::CaptureWindowLabels>();
  for (const auto& label : app.window_labels()) capture_labels->opened(label);
  app.add_create_hook([capture_labels](shell::WebWindow& window) { capture_labels->opened(window.label()); });
  app.add_destroy_hook([capture_labels](const std::string& label) { capture_labels->closed(label); });
  outcome->state->capture_desktop = capture::linux::make_shell_capture_desktop(
      outcome->state, capture->windows, capture_labels,
      [&app](std::string label, std::string event, core::json::Json payload) {
        app.emit_to(std::move(label), std::move(event), std::move(payload));
      });
  auto is_editor = [&dock](const std::string& label) { return dock.is_editor(label); };
  // The X11 editors' shapes also let a scrolling capture through; a Wayland
  // session has none of that.
  std::shared_ptr<capture::linux::X11EditorWindows> editor_windows;
  if (platform::running_session().kind == core::SessionKind::wayland) {
    auto wayland_editors = std::make_shared<capture::linux::WaylandEditorWindows>(app, is_editor);
    outcome->state->editor_windows = wayland_editors;
    app.add_destroy_hook([weak = std::weak_ptr(wayland_editors)](const std::string& label) {
      if (auto windows = weak.lock()) windows->forget(label);
    });
  } else {
    editor_windows = std::make_shared<capture::linux::X11EditorWindows>(app, is_editor);
    outcome->state->editor_windows = editor_windows;
    app.add_destroy_hook([weak = std::weak_ptr(editor_windows)](const std::string& label) {
      if (auto windows = weak.lock()) windows->forget(label);
    });
  }
  // A history editor's re-edit session goes with its window; removing it
  // touches files, so it runs on the blocking pool, after the history changes
  // sent before it.
  teardown.history_editor = [state = outcome->state, lanes = bridge->runtime.lanes](const std::string& label) {
    lanes->post(bridge::lanes::history_changes.lane_of(nullptr),
                [state, label] { history::commands::handle_history_editor_destroyed(*state, label); });
  };
  using LinkWorkflow = lifecycle::automation::CaptureWorkflow;
  handlers.attach(outcome->state,
                  make_link_target(outcome->state, openers, app.pools().tasks(),
                                   [weak = std::weak_ptr(outcome->state)](LinkWorkflow workflow, bool repeat) {
                                     auto state = weak.lock();
                                     if (!state) return;
                                     capture::overlay::spawn_capture_request(state,
                                                                    workflow == LinkWorkflow::recording
                                                                        ? capture::overlay::CaptureWorkflow::recording
                                                                        : capture::overlay::CaptureWorkflow::screenshot,
                                                                    repeat);
                                   }));
  // A link that started this instance is one "URLs opened" event once the
  // state exists; the guard only forwards links of later launches.
  if (std::vector<std::string> links = launch_links(launch_args); !links.empty()) {
    lifecycle::shell_events::urls_opened(handlers, links);
  }
  if (auto state = bridge->states.state()) {
    recording::windows::linux_platform::install_recording_windows(
        state, {app, dock, presentation, *openers, asio::any_io_executor(app.pools().blocking())});
    results::pins::install_pin_windows(std::make_shared<results::pins::linux_platform::GtkPinWindows>(app, presentation));
    state->scroll_windows = std::make_shared<capture::scrolling::linux::GtkScrollWindows>(
        app, [&dock](const std::string& label) { return dock.is_editor(label); },
        [weak = std::weak_ptr(editor_windows)](const std::string& label, bool on,
                                               std::optional<platform::types::Rect> hole) {
          auto windows = weak.lock();
          return windows && windows->pass_through(label, on, hole);
        },
        [weak = std::weak_ptr(state)](const std::string& owner) -> std::optional<platform::types::Rect> {
          auto live = weak.lock();
          if (!live) return std::nullopt;
          auto region = live->scroll_capture.lock([&](capture::scrolling::ScrollCaptureState& locked) {
            return locked.session && locked.session->owner_label == owner
                       ? std::optional(locked.session->request.rect_points)
                       : std::nullopt;
          });
          return region ? *region : std::nullopt;
        });
    state->scroll_input = std::make_shared<capture::scrolling::linux::X11ScrollInput>(
        [accessibility = bridge->accessibility] { return accessibility && accessibility->trusted(); });
    if (!capture::scrolling::install_scroll_monitor(state)) core::log::line("scroll-monitor-unavailable", {});
  }

  int code = app.run();
  // The shell's windows go without their destroy hooks: the pre-warmed
  // overlay's waits end here, or the pools would hold the exit for their grace.
  outcome->state->capture_warm.close();
  // The start-up warm-ups still waiting out their delay end with it, rather
  // than the exit waiting for a warm-up nobody will use.
  capture->closing->cancel();
  // A capture's overlays stay listed, as their destroy hooks do not run: the
  // display tracker would go on reading the Dock and the windows past their
  // end. It stops at its next pass and is waited for.
  outcome->state->display_tracker_threads->close();
  // The capture worker's idle retirement is a five-minute timer on the task
  // pool: the worker retires now (after a request that holds it).
  provider->capture_worker()->schedule_idle_retirement(std::chrono::steady_clock::duration::zero());
  outcome->resource_samples.abort();
  results::pins::install_pin_windows(nullptr);
  outcome->desktop_parts.reset();
  bool restart = app.restart_requested();
  bridge->windows.reset();
  // The pools' last work finishes here, while everything this frame lent it
  // (the Dock, the presentation, the handlers, the menu) still lives.
  app.close();
  if (restart) {
    menu_shell.reset();
    built->reset();
    shell::restart_process(argv);
    return 1;
  }
  // Everything declared after the shell goes first, in reverse order, and then
  // the shell with its pools, which are idle by now.
  return code;
}

}  // namespace velmora::startup
