#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app_identity.h"
#include "core/log.h"
#include "shell/application.h"
#include "shell/builtin_page.h"
#include "shell/ipc_message.h"
#include "shell/single_instance.h"

namespace {

using namespace velmora;

// The shell operations the start-up window may call until the application context
// brings the full access list.
shell::AccessList startup_access_list() {
  std::vector<shell::AccessGrant> grants;
  for (const char* key : {"plugin:event|listen", "plugin:event|unlisten", "plugin:window|show", "plugin:window|hide",
                          "plugin:window|set_focus", "plugin:window|is_visible", "plugin:window|is_focused",
                          "plugin:window|title", "plugin:window|inner_size", "plugin:dialog|save"}) {
    grants.push_back({key, {"coordinator"}});
  }
  return shell::AccessList(std::move(grants));
}

}  // namespace

int main(int argc, char** argv) {
  core::log::set_program("velmora");
  std::vector<std::string> args(argv + 1, argv + argc);
  bool automation = false;
  for (const std::string& arg : args) automation = automation || arg == "--automation";

  // A second launch hands its arguments to the running instance and ends here.
  auto runtime = shell::instance_folder(shell::process_env("XDG_RUNTIME_DIR"));
  if (!runtime) {
    std::fprintf(stderr, "velmora: %s\n", shell::message(runtime.error()));
    return 1;
  }
  auto instance = shell::SingleInstance::acquire(*runtime, app::kBundleIdentifier, args);
  if (!instance) {
    std::fprintf(stderr, "velmora: %s\n", shell::message(instance.error()));
    return 1;
  }
  if (instance->role() == shell::SingleInstance::Role::forwarded) return 0;

  auto folders = shell::resolve_app_folders(shell::process_env, app::kBundleIdentifier);
  if (!folders) {
    std::fprintf(stderr, "velmora: %s\n", shell::message(folders.error()));
    return 1;
  }
  shell::ShellOptions options;
  options.identifier = app::kBundleIdentifier;
  options.assets = shell::builtin_assets();
  options.content_security_policy =
      "default-src 'self'; img-src 'self' asset: blob: data:; "
      "media-src 'self' asset: blob:; style-src 'self' 'unsafe-inline'";
  options.access_list = startup_access_list();
  options.automation = automation;

  auto app = shell::Application::create(std::move(options), *folders);
  if (!app) {
    std::fprintf(stderr, "velmora: %s\n", shell::message(app.error()));
    return 1;
  }
  (*app)->set_command_handler([](shell::CommandRequest request) {
    request.respond({false, shell::ipc::not_found_text(request.name)});
  });
  shell::WindowOptions coordinator;
  coordinator.label = "coordinator";
  coordinator.title = app::kProductName;
  coordinator.width = 720;
  coordinator.height = 480;
  auto window = (*app)->create_window(coordinator);
  if (!window) {
    std::fprintf(stderr, "velmora: %s\n", shell::message(window.error()));
    return 1;
  }
  (*window)->show();
  instance->serve([app = app->get()](std::vector<std::string> launch) {
    std::string joined;
    for (const std::string& arg : launch) joined += (joined.empty() ? "" : " ") + arg;
    core::log::line("second-launch", {{"args", joined}});
    if (shell::WebWindow* coordinator = app->window("coordinator")) {
      coordinator->show();
      coordinator->focus();
    }
  });
  // Closing the start-up window ends the process until the application shell
  // keeps running in the tray.
  (*app)->add_destroy_hook([app = app->get()](const std::string&) {
    if (app->window_labels().empty()) app->quit(0);
  });
  int code = (*app)->run();
  bool restart = (*app)->restart_requested();
  app->reset();
  if (restart) {
    shell::restart_process(argv);
    return 1;
  }
  return code;
}
