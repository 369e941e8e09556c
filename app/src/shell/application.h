#pragma once
// The desktop shell: the GTK main loop, the web context with the app and
// local-file schemes, windows by label, the command bridge to pages, events and
// the shell's own page operations. Created and driven on the main thread; the
// methods marked "any thread" may be called from the pools.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "shell/access_list.h"
#include "shell/app_folders.h"
#include "bridge/command_request.h"
#include "shell/media_server.h"
#include "shell/task_pools.h"
#include "shell/web_assets.h"
#include "shell/web_window.h"
#include "shell/window_options.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace velmora::shell {

enum class ShellError {
  no_display,
  folders_unavailable,
  window_exists,
  closed,
  not_an_app_url,
};

const char* message(ShellError error);

struct ShellOptions {
  std::string identifier = "com.velmora.desktop";
  // Answers every request of the application's origin.
  AppAssetResolver app_assets;
  // Folders the local-file scheme serves: "$APPCACHE/**" and "$APPDATA/**" admit
  // every file below the cache and the data folder; nothing else is served.
  std::vector<std::string> asset_scope = {"$APPCACHE/**", "$APPDATA/**"};
  AccessList access_list;
  // WebKitWebDriver may drive the windows (velmora --automation).
  bool automation = false;
  // Tests only (velmora --mock-capture-devices): pages see WebKit's built-in
  // camera and microphone, so a display server without devices still has them.
  bool mock_capture_devices = false;
};

class Application {
 public:
  // Initialises GTK (on the calling thread, which becomes the main thread) and
  // creates the folders (0700).
  static std::expected<std::unique_ptr<Application>, ShellError> create(ShellOptions options, AppFolders folders);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Canonical paths (no symbolic link on the way), created 0700.
  const AppFolders& folders() const { return folders_; }
  TaskPools& pools() { return *pools_; }

  // The only command handler; invocations before it is set are refused.
  void set_command_handler(bridge::CommandHandler handler);

  // Window hooks of the application: refuse a close, clean up after a destroy.
  void set_close_filter(std::function<bool(const std::string& label)> allow_close);
  void add_destroy_hook(std::function<void(const std::string& label)> hook);
  // Called on the main thread with every window just created (still hidden).
  void add_create_hook(std::function<void(WebWindow& window)> hook);
  // Which windows may open the camera and microphone; without it none may.
  void set_media_filter(std::function<bool(const std::string& label)> may_capture);

  std::expected<WebWindow*, ShellError> create_window(const WindowOptions& options);
  WebWindow* window(std::string_view label);
  std::vector<std::string> window_labels() const;

  // Any thread. Delivers a kebab-case event to every window whose page listens
  // (or to `label` only); the page cannot emit events back as the native side.
  void emit(std::string event, core::json::Json payload);
  void emit_to(std::string label, std::string event, core::json::Json payload);
  // Native listeners of every emitted event, called on the emitting thread
  // (so they may not block it). Add them before events start.
  void add_event_listener(std::function<void(const std::string& event, const core::json::Json& payload)> listener);

  int run();
  // After run(): the windows go (without their destroy hooks) and the pools
  // finish their work while the main loop keeps turning for it. The caller
  // calls this before anything that work may use goes: what the caller's own
  // frame owns and lent to the work (the Dock, the window presentation, the
  // handlers) is then still there when the last task runs. Once only; the
  // destructor closes an application that was not closed.
  void close();
  // Any thread. Ends run() with `code`.
  void quit(int code);
  int exit_code() const { return exit_code_; }
  // Any thread. Ends run() so that the caller re-executes the program (see
  // restart_process) once the shell and the instance lock are released.
  void request_restart();
  bool restart_requested() const { return restart_requested_; }

  // Whether the application presents itself as a regular application (a window
  // to work in is open) or as an accessory of the tray. Linux has no dock icon to
  // hide, so the shell only records it; windows show in the taskbar either way.
  void set_regular_activation(bool regular) { regular_activation_ = regular; }
  bool regular_activation() const { return regular_activation_; }

  // Called when WebKitWebDriver asks for a browsing context: the view to drive.
  void set_automation_view_provider(std::function<WebWindow*()> provider) { automation_view_ = std::move(provider); }

  // For the scheme and message trampolines.
  void handle_message(const std::string& label, std::string text);
  const AppAssetResolver& asset_resolver() const { return options_.app_assets; }
  const std::vector<std::string>& asset_roots() const { return asset_roots_; }
  // The loopback media server's origin and URL base; empty when it could not
  // start (then media elements fall back to `asset://`, which WebKitGTK's
  // player cannot read, and the pages say the preview is unavailable).
  std::string media_origin() const { return media_server_ ? media_server_->origin() : std::string(); }
  std::string media_base() const { return media_server_ ? media_server_->base() : std::string(); }
  // Replaces the resolver of the app's own pages before any window exists: the
  // documents' policy names the media server's origin, known only once it runs.
  void set_asset_resolver(AppAssetResolver resolver) { options_.app_assets = std::move(resolver); }
  WebWindow* automation_view();

 private:
  Application(ShellOptions options, AppFolders folders);
  void init_web_context();
  // Lets the web context go once no window has been left for a while, which
  // ends WebKit's network process; the next window makes a new one.
  void schedule_web_context_release();
  void deliver(const std::string& label, const std::string& event, const std::string& script);
  void window_destroyed(const std::string& label);
  void run_shell_operation(const std::string& label, const std::string& key, const core::json::Json& args,
                           std::function<void(bridge::CommandReply)> respond);

  ShellOptions options_;
  AppFolders folders_;
  std::vector<std::string> asset_roots_;
  std::unique_ptr<MediaServer> media_server_;
  std::unique_ptr<TaskPools> pools_;
  WebKitWebContext* context_ = nullptr;  // while a window is open, and a moment after
  unsigned context_release_ = 0;         // GLib source of the pending release, or 0
  bridge::CommandHandler handler_;
  std::function<bool(const std::string&)> allow_close_;
  std::function<bool(const std::string&)> may_capture_;
  std::vector<std::function<void(const std::string&)>> destroy_hooks_;
  std::vector<std::function<void(WebWindow&)>> create_hooks_;
  std::function<WebWindow*()> automation_view_;
  std::vector<std::function<void(const std::string&, const core::json::Json&)>> event_listeners_;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;  // main thread only
  void* loop_ = nullptr;  // GMainLoop
  int exit_code_ = 0;
  bool restart_requested_ = false;  // main thread only
  bool regular_activation_ = false;  // main thread only
  bool closed_ = false;              // main thread only
};

// The canonical folders that `scope` admits ("$APPCACHE/**", "$APPDATA/**");
// other patterns admit nothing.
std::vector<std::string> asset_roots_for(const std::vector<std::string>& scope, const AppFolders& folders);

// Replaces the process with a fresh start of the same executable and arguments.
// Returns only when exec failed.
void restart_process(char** argv);

}  // namespace velmora::shell
