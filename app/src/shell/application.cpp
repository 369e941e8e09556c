#include "shell/application.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>

#include "core/log.h"
#include "shell/app_scheme.h"
#include "shell/asset_path.h"
#include "shell/asset_scheme.h"
#include "shell/dialogs.h"
#include "shell/ipc_message.h"
#include "shell/linux/hide_off_screen.h"
#include "shell/main_loop_watchdog.h"
#include "shell/main_thread.h"
#include "shell/pending_reply.h"
#include "platform/install_root.h"

namespace velmora::shell {
namespace {

using core::json::Json;

// Events the shell itself sends to one window; pages cannot emit at all.
constexpr std::string_view kFocusEvent = "window-focus-changed";
// A page that listens to this decides its own close (unsaved changes) and
// destroys the window itself when it agrees.
constexpr std::string_view kCloseRequestedEvent = "window-close-requested";
// How long no window has to be open before WebKit's processes are let go:
// longer than the pause before the pre-warmed overlay is made again after a
// capture (2 s), so a capture does not start WebKit afresh each time.
constexpr unsigned kIdleWebContextSeconds = 5;

bridge::CommandReply ok(Json value = nullptr) { return {true, std::move(value)}; }
bridge::CommandReply error(std::string text) { return {false, Json(std::move(text))}; }

WebKitWebView* automation_create_view_cb(WebKitAutomationSession*, gpointer data) {
  WebWindow* window = static_cast<Application*>(data)->automation_view();
  return window ? window->web_view() : nullptr;
}

// The label of the window an event is for (its role), or nothing.
const char* event_window_label(const GdkEvent* event) {
  if (event->any.window == nullptr) return nullptr;
  gpointer widget = nullptr;
  gdk_window_get_user_data(gdk_window_get_toplevel(event->any.window), &widget);
  return widget != nullptr && GTK_IS_WINDOW(widget) ? gtk_window_get_role(GTK_WINDOW(widget)) : nullptr;
}

// GTK's own event handler, with each event named for the main-loop watchdog by
// its type and the window it is for: drawing one window can wait where
// drawing another does not.
void timed_event_handler(GdkEvent* event, gpointer) {
  static auto* const types = static_cast<GEnumClass*>(g_type_class_ref(GDK_TYPE_EVENT_TYPE));
  std::string name = "event";
  if (GEnumValue* value = g_enum_get_value(types, event->type)) name = value->value_nick;
  if (const char* label = event_window_label(event)) name.append("@").append(label);
  main_loop_watchdog::Activity activity("gdk", name);
  gtk_main_do_event(event);
}

void automation_started_cb(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "velmora");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_create_view_cb), data);
}

}  // namespace

const char* message(ShellError error) {
  switch (error) {
    case ShellError::no_display: return "No display is available.";
    case ShellError::folders_unavailable: return "The application's folders could not be created.";
    case ShellError::window_exists: return "A window with this label already exists.";
    case ShellError::not_an_app_url: return "Windows only show pages of the application.";
    case ShellError::closed: return "The application is closing; no window opens any more.";
  }
  return "The shell failed.";
}

Application::Application(ShellOptions options, AppFolders folders)
    : options_(std::move(options)), folders_(std::move(folders)), pools_(std::make_unique<TaskPools>()) {}

std::expected<std::unique_ptr<Application>, ShellError> Application::create(ShellOptions options, AppFolders folders) {
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(ShellError::no_display);
  main_thread::adopt_current_thread();
  if (main_loop_watchdog::install_from_environment()) gdk_event_handler_set(timed_event_handler, nullptr, nullptr);
  // Start-up work before the loop runs: nothing else waits on the main thread yet.
  if (!blocking::create_app_folders(folders)) return std::unexpected(ShellError::folders_unavailable);
  // Canonical folders: every path built from them is one the local-file scheme
  // accepts, also when HOME itself lies behind a symbolic link.
  for (std::string* folder : {&folders.config, &folders.data, &folders.cache}) {
    if (auto canonical = asset_path::blocking::canonical_root(*folder)) *folder = *canonical;
  }
  std::unique_ptr<Application> app(new Application(std::move(options), std::move(folders)));
  app->asset_roots_ = asset_roots_for(app->options_.asset_scope, app->folders_);
  if (auto media = MediaServer::start(app->asset_roots_, "velmora://localhost")) {
    app->media_server_ = std::move(*media);
  } else {
    core::log::line("media-server-unavailable", {{"error", message(media.error())}});
  }
  // A WebDriver connects to the context it finds at start; otherwise the first
  // window makes one, so a start to the tray does no WebKit work at all.
  if (app->options_.automation) app->init_web_context();
  return app;
}

Application::~Application() {
  close();
  if (context_release_ != 0) g_source_remove(context_release_);
  if (context_ != nullptr) g_object_unref(context_);
  if (loop_ != nullptr) g_main_loop_unref(static_cast<GMainLoop*>(loop_));
}

void Application::close() {
  main_thread::assert_current();
  if (closed_) return;
  closed_ = true;
  windows_.clear();
  dialogs::close_all();
  // Pool tasks may still post to the loop; they finish before the context goes.
  // Some wait for the answer (the capture warm-up asks for the window labels):
  // the loop keeps turning while they finish, or each such wait would hold the
  // exit for its time-out.
  auto turn = [] {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  };
  if (!pools_->join(std::chrono::seconds(3), turn))
    core::log::line("exit-work-abandoned", {{"work", pools_->abandoned_work().empty() ? std::string("unlisted")
                                                                                      : pools_->abandoned_work()}});
  turn();
}

void Application::init_web_context() {
  std::string data_dir = folders_.data + "/webkit";
  std::string cache_dir = folders_.cache + "/webkit";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // Pages come from memory and local files: WebKit's page and resource caches
  // for browsing only cost memory here.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_app_scheme(context_, this);
  register_asset_scheme(context_, this);
  webkit_web_context_set_automation_allowed(context_, options_.automation);
  if (options_.automation) g_signal_connect(context_, "automation-started", G_CALLBACK(automation_started_cb), this);
}

WebWindow* Application::automation_view() {
  if (automation_view_) return automation_view_();
  return windows_.empty() ? nullptr : windows_.begin()->second.get();
}

void Application::set_command_handler(bridge::CommandHandler handler) { handler_ = std::move(handler); }

void Application::set_close_filter(std::function<bool(const std::string&)> allow_close) {
  allow_close_ = std::move(allow_close);
}

void Application::set_media_filter(std::function<bool(const std::string&)> may_capture) {
  may_capture_ = std::move(may_capture);
}

void Application::add_destroy_hook(std::function<void(const std::string&)> hook) {
  destroy_hooks_.push_back(std::move(hook));
}

void Application::add_create_hook(std::function<void(WebWindow&)> hook) { create_hooks_.push_back(std::move(hook)); }

std::expected<WebWindow*, ShellError> Application::create_window(const WindowOptions& options) {
  main_thread::assert_current();
  // Work that finishes while the application closes opens nothing to outlive it.
  if (closed_) return std::unexpected(ShellError::closed);
  if (windows_.contains(options.label)) return std::unexpected(ShellError::window_exists);
  if (!options.url.starts_with("velmora://localhost/")) return std::unexpected(ShellError::not_an_app_url);
  WindowHooks hooks;
  hooks.close_requested = [this](const std::string& label) {
    if (allow_close_ && !allow_close_(label)) return false;
    WebWindow* target = window(label);
    if (target != nullptr && target->listens_to(std::string(kCloseRequestedEvent))) {
      emit_to(label, std::string(kCloseRequestedEvent), core::json::Json(nullptr));
      return false;
    }
    return true;
  };
  hooks.focus_changed = [this](const std::string& label, bool focused) {
    emit_to(label, std::string(kFocusEvent), Json{{"focused", focused}});
  };
  hooks.destroyed = [this](const std::string& label) { window_destroyed(label); };
  hooks.message = [this](const std::string& label, std::string text) { handle_message(label, std::move(text)); };
  hooks.media_allowed = [this](const std::string& label) { return may_capture_ && may_capture_(label); };
  if (context_release_ != 0) {
    g_source_remove(context_release_);
    context_release_ = 0;
  }
  if (context_ == nullptr) init_web_context();
  WebWindow* peer = options.share_process_with.empty() ? nullptr : window(options.share_process_with);
  auto window = std::make_unique<WebWindow>(context_, options, media_base(), options_.automation, std::move(hooks),
                                            peer != nullptr ? peer->web_view() : nullptr);
  WebWindow* raw = window.get();
  if (options_.mock_capture_devices) raw->use_mock_capture_devices();
  windows_.emplace(options.label, std::move(window));
  for (const auto& hook : create_hooks_) hook(*raw);
  return raw;
}

WebWindow* Application::window(std::string_view label) {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

std::vector<std::string> Application::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

void Application::window_destroyed(const std::string& label) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return;
  // GTK is still inside the window's destroy signal: free the wrapper afterwards.
  std::unique_ptr<WebWindow> dying = std::move(found->second);
  windows_.erase(found);
  for (const auto& hook : destroy_hooks_) hook(label);
  struct Dying {
    Application* app;
    std::unique_ptr<WebWindow> window;
  };
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer p) {
        std::unique_ptr<Dying> dying(static_cast<Dying*>(p));
        dying->window.reset();
        dying->app->schedule_web_context_release();
        return G_SOURCE_REMOVE;
      },
      new Dying{this, std::move(dying)}, nullptr);
}

void Application::schedule_web_context_release() {
  // A WebDriver session belongs to the context it started on.
  if (!windows_.empty() || context_ == nullptr || options_.automation || context_release_ != 0) return;
  // Not at once: a closed overlay is followed by its editor, a closed window
  // often by another, and those should find WebKit's processes running.
  context_release_ = g_timeout_add_seconds(
      kIdleWebContextSeconds,
      [](gpointer p) {
        auto* app = static_cast<Application*>(p);
        app->context_release_ = 0;
        if (app->windows_.empty() && app->context_ != nullptr) {
          g_object_unref(app->context_);
          app->context_ = nullptr;
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

void Application::add_event_listener(std::function<void(const std::string&, const Json&)> listener) {
  event_listeners_.push_back(std::move(listener));
}

void Application::emit(std::string event, Json payload) {
  for (const auto& listener : event_listeners_) listener(event, payload);
  main_thread::post([this, event = std::move(event), payload = std::move(payload)] {
    std::string script = ipc::event_script(event, payload);
    for (const auto& [label, window] : windows_) {
      if (window->listens_to(event)) window->run_script(script);
    }
  });
}

void Application::emit_to(std::string label, std::string event, Json payload) {
  main_thread::post([this, label = std::move(label), event = std::move(event), payload = std::move(payload)] {
    deliver(label, event, ipc::event_script(event, payload));
  });
}

void Application::deliver(const std::string& label, const std::string& event, const std::string& script) {
  WebWindow* target = window(label);
  if (target != nullptr && (event.empty() || target->listens_to(event))) target->run_script(script);
}

int Application::run() {
  main_thread::assert_current();
  if (loop_ == nullptr) loop_ = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(static_cast<GMainLoop*>(loop_));
  // Tear-down may still turn the context over; the app is closing, nobody waits on it.
  main_loop_watchdog::uninstall();
  return exit_code_;
}

void Application::quit(int code) {
  main_thread::post([this, code] {
    exit_code_ = code;
    if (loop_ == nullptr) loop_ = g_main_loop_new(nullptr, FALSE);
    g_main_loop_quit(static_cast<GMainLoop*>(loop_));
  });
}

void Application::request_restart() {
  main_thread::post([this] {
    restart_requested_ = true;
    quit(0);
  });
}

std::vector<std::string> asset_roots_for(const std::vector<std::string>& scope, const AppFolders& folders) {
  std::vector<std::string> roots;
  for (const std::string& pattern : scope) {
    if (pattern == "$APPCACHE/**") roots.push_back(folders.cache);
    if (pattern == "$APPDATA/**") roots.push_back(folders.data);
  }
  return roots;
}

void restart_process(char** argv) {
  // Descriptors are close-on-exec, so the lock and socket go with the old image.
  // The install root's velmora, not /proc/self/exe: after an update the running
  // image is the replaced one.
  const auto& root = platform::InstallRoot::current();
  const std::string program = root.path().empty() ? std::string("/proc/self/exe") : root.installed_program("velmora").string();
  ::execv(program.c_str(), argv);
  core::log::line("restart-failed", {{"errno", std::to_string(errno)}});
}

void Application::handle_message(const std::string& label, std::string text) {
  main_thread::assert_current();
  auto message = ipc::parse_page_message(text);
  std::string name = message ? message->cmd : std::string();
  main_loop_watchdog::Activity activity("command", name);
  auto send_script = [this, label](std::string script) {
    main_thread::post([this, label, script = std::move(script)] { deliver(label, {}, script); });
  };
  if (!message) {
    core::log::line("invalid-page-message", {{"window", label}, {"reason", message.error().reason}});
    // Without a call id no page promise waits for it.
    if (!message.error().call.empty()) {
      PendingReply(std::string(), message.error().call, send_script).respond(error(message.error().reason));
    }
    return;
  }
  auto pending = std::make_shared<PendingReply>(name, message->call, send_script);
  if (name.starts_with("plugin:")) {
    run_shell_operation(label, name, message->args, [pending](bridge::CommandReply r) { pending->respond(std::move(r)); });
    return;
  }
  if (!handler_) {
    pending->respond(error(ipc::not_found_text(name)));
    return;
  }
  handler_(make_command_request(label, std::move(name), std::move(message->args), pending));
}

void Application::run_shell_operation(const std::string& label, const std::string& key, const Json& args,
                                      std::function<void(bridge::CommandReply)> respond) {
  // Pages only ever come from the app origin: navigation elsewhere is refused.
  if (auto allowed = options_.access_list.check(key, label, true); !allowed) {
    respond(error(allowed.error()));
    return;
  }
  WebWindow* self = window(label);
  if (self == nullptr) {
    respond(error("current webview is not a WebviewWindow"));
    return;
  }
  auto event_arg = [&]() -> std::optional<std::string> {
    auto found = args.is_object() ? args.find("event") : args.end();
    if (!args.is_object() || found == args.end() || !found->is_string()) return std::nullopt;
    std::string event = found->get<std::string>();
    if (!ipc::is_event_name(event)) return std::nullopt;
    return event;
  };
  std::string_view operation = std::string_view(key).substr(std::string_view("plugin:").size());
  if (operation == "event|listen" || operation == "event|unlisten") {
    auto event = event_arg();
    if (!event) {
      respond(error("invalid args `event` for command `" + key + "`: expected a kebab-case event name"));
      return;
    }
    if (operation == "event|listen") {
      self->add_listener(*event);
    } else {
      self->remove_listener(*event);
    }
    respond(ok());
  } else if (operation == "window|show") {
    self->show();
    respond(ok());
  } else if (operation == "window|hide") {
    // Answered once the window is off the screen: the page may freeze the
    // screen next (a capture started from the coordinator).
    linux_platform::hide_off_screen(*this, label, [respond] { respond(ok()); });
  } else if (operation == "window|set_focus") {
    self->focus();
    respond(ok());
  } else if (operation == "window|is_visible") {
    respond(ok(self->is_visible()));
  } else if (operation == "window|is_focused") {
    respond(ok(self->is_focused()));
  } else if (operation == "window|title") {
    respond(ok(self->title()));
  } else if (operation == "window|inner_size") {
    WindowSize size = self->size();
    respond(ok(Json{{"width", size.width}, {"height", size.height}}));
  } else if (operation == "window|start_dragging") {
    self->start_dragging();
    respond(ok());
  } else if (operation == "window|close" || operation == "window|destroy") {
    // Answer first: the page goes away with its window.
    respond(ok());
    bool close = operation == "window|close";
    main_thread::post([this, label, close] {
      if (WebWindow* target = window(label)) close ? target->request_close() : target->destroy();
    });
  } else if (operation == "dialog|open" || operation == "dialog|save") {
    auto* parent = GTK_WINDOW(self->widget());
    auto answer = [respond](dialogs::Answer answer) {
      respond(answer ? ok(std::move(*answer)) : error(std::string(dialogs::message(answer.error()))));
    };
    if (operation == "dialog|open") {
      auto options = dialogs::OpenOptions::from_json(args, "options");
      if (!options) {
        respond(error("invalid args `options` for command `" + key + "`: " + options.error().message()));
        return;
      }
      dialogs::open(parent, *options, pools_->tasks(), answer);
    } else {
      auto options = dialogs::SaveOptions::from_json(args, "options");
      if (!options) {
        respond(error("invalid args `options` for command `" + key + "`: " + options.error().message()));
        return;
      }
      dialogs::save(parent, *options, pools_->tasks(), answer);
    }
  } else {
    respond(error(ipc::not_found_text(key)));
  }
}

}  // namespace velmora::shell
