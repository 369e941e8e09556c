#pragma once
// One top-level GTK window holding exactly one web view. Main thread only.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "shell/first_frame_hold.h"
#include "shell/pending_reply.h"
#include "shell/window_options.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace velmora::shell {

struct WindowPoint {
  int x = 0;
  int y = 0;
};
struct WindowSize {
  int width = 0;
  int height = 0;
};
// In logical (GDK) pixels.
struct MonitorArea {
  int x = 0, y = 0, width = 0, height = 0;
  int work_x = 0, work_y = 0, work_width = 0, work_height = 0;
  int scale = 1;
};

struct WindowHooks {
  // A close request (window manager or the page); false keeps the window open.
  std::function<bool(const std::string& label)> close_requested;
  std::function<void(const std::string& label, bool focused)> focus_changed;
  std::function<void(const std::string& label)> destroyed;
  // A script message from this window's web view. WebKit's reply has been
  // given already; the page hears back by a script naming the message's call id.
  std::function<void(const std::string& label, std::string text)> message;
  // Whether this window may open the camera and microphone; none refuses.
  std::function<bool(const std::string& label)> media_allowed;
};

class WebWindow {
 public:
  // `related`, when given, is the view whose web process the new page joins;
  // `media_base` is the URL base of the media server the page's runtime offers.
  WebWindow(WebKitWebContext* context, const WindowOptions& options, std::string_view media_base,
            bool controlled_by_automation,
            WindowHooks hooks, WebKitWebView* related = nullptr);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const { return label_; }
  WebKitWebView* web_view() const { return view_; }
  GtkWidget* widget() const { return window_; }

  void load(const std::string& url);
  // A hidden window, shown or focused, is drawn once its page has painted
  // (FirstFrameHold).
  void show();
  void hide();
  void focus();
  // Asks the application (close_requested) and destroys the window when it agrees.
  void request_close();
  void destroy();
  bool is_visible() const;
  bool is_focused() const;

  void set_title(const std::string& title);
  std::string title() const;
  void set_size(WindowSize size);
  WindowSize size() const;
  void set_min_size(WindowSize size);
  void move_to(WindowPoint position);
  WindowPoint position() const;
  void set_always_on_top(bool on_top);
  void set_decorations(bool decorated);
  // Starts a window-manager move with the pointer, as a title bar drag would.
  void start_dragging();

  // Runs a script in the page; results are not awaited. Used for events and
  // channel messages, delivered in call order.
  void run_script(const std::string& script);

  // Event names this page listens to, with the number of its listeners.
  void add_listener(const std::string& event) { ++listeners_[event]; }
  void remove_listener(const std::string& event);
  bool listens_to(const std::string& event) const { return listeners_.contains(event); }

  // Called by the GTK signal trampolines.
  bool on_delete_event();
  void on_focus(bool focused);
  void on_destroy();
  bool on_message(void* value, void* reply);
  // A WebKitPermissionRequest: media for capture overlays only, nothing else.
  void on_permission_request(void* request);
  // Tests only: WebKit's built-in camera and microphone instead of the devices.
  void use_mock_capture_devices();
  // The page's primary button went down here, on the root window.
  void pressed_at(WindowPoint root) { press_ = root; }

 private:
  // Gives the view of a hidden window its size (see the definition).
  void size_hidden_view(WindowSize size);

  std::string label_;
  WindowHooks hooks_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  bool destroyed_ = false;
  // Where the primary button last went down on the page, on the root window:
  // a window move the page asks for starts from there.
  std::optional<WindowPoint> press_;
  std::map<std::string, int> listeners_;
  std::optional<FirstFrameHold> first_frame_;
};

// The monitor under the pointer (the first monitor when there is no pointer).
std::optional<MonitorArea> monitor_under_pointer();

}  // namespace velmora::shell
