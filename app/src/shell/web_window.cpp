#include "shell/web_window.h"

#include <algorithm>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/log.h"
#include "shell/frame_paint_naming.h"
#include "shell/main_thread.h"
#include "shell/media_permission.h"
#include "shell/page_runtime.h"

namespace velmora::shell {
namespace {

constexpr std::string_view kAppOrigin = "velmora://localhost/";

bool is_app_url(const char* uri) { return uri != nullptr && std::string_view(uri).starts_with(kAppOrigin); }

gboolean delete_event_cb(GtkWidget*, GdkEvent*, gpointer self) {
  return static_cast<WebWindow*>(self)->on_delete_event() ? TRUE : FALSE;
}

// The page (window.close()) or the automation driver asks the view to go: the
// same as a close from the window manager.
void view_close_cb(WebKitWebView*, gpointer self) { static_cast<WebWindow*>(self)->request_close(); }

gboolean focus_in_cb(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WebWindow*>(self)->on_focus(true);
  return FALSE;
}

gboolean focus_out_cb(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WebWindow*>(self)->on_focus(false);
  return FALSE;
}

void destroy_cb(GtkWidget*, gpointer self) { static_cast<WebWindow*>(self)->on_destroy(); }

gboolean message_cb(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self) {
  return static_cast<WebWindow*>(self)->on_message(value, reply) ? TRUE : FALSE;
}

// The web view shows the app bundle only: links elsewhere, form posts to other
// sites and window.open are refused, so no foreign page ever gets the bridge.
gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (is_app_url(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        core::log::line("navigation-refused", {{"uri", uri ? uri : ""}});
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// Noted for a window move the page may ask for; the page still gets the press.
gboolean button_press_cb(GtkWidget*, GdkEventButton* event, gpointer self) {
  if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS)
    static_cast<WebWindow*>(self)->pressed_at({static_cast<int>(event->x_root), static_cast<int>(event->y_root)});
  return FALSE;
}

GtkWidget* refuse_new_window_cb(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// A page whose web process ended is blank from then on; the log says which
// window and why, for nothing else will.
void web_process_terminated_cb(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  std::string_view why = reason == WEBKIT_WEB_PROCESS_CRASHED                ? "crashed"
                         : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory"
                                                                              : "ended";
  core::log::line("web-process-terminated",
                  {{"window", static_cast<WebWindow*>(self)->label()}, {"reason", std::string(why)}});
}

gboolean permission_request_cb(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
  static_cast<WebWindow*>(self)->on_permission_request(request);
  return TRUE;
}

}  // namespace

WebWindow::WebWindow(WebKitWebContext* context, const WindowOptions& options, std::string_view media_base,
                     bool controlled_by_automation,
                     WindowHooks hooks, WebKitWebView* related)
    : label_(options.label), hooks_(std::move(hooks)) {
  main_thread::assert_current();
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), options.width, options.height);
  gtk_window_set_resizable(GTK_WINDOW(window_), options.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), options.decorations);
  gtk_window_set_keep_above(GTK_WINDOW(window_), options.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), options.skip_taskbar);
  gtk_window_set_role(GTK_WINDOW(window_), label_.c_str());
  frame_paint_naming::name_frames(window_, label_);
  if (options.min_width > 0 || options.min_height > 0) set_min_size({options.min_width, options.min_height});

  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, "velmora", nullptr);
  g_signal_connect(content_, "script-message-with-reply-received::velmora", G_CALLBACK(message_cb), this);
  std::string runtime = page_runtime_script(label_, media_base, options.bootstrap_script);
  WebKitUserScript* script = webkit_user_script_new(runtime.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);

  // A related view brings its context (the same one), its process and its
  // automation control.
  view_ = related != nullptr
              ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                             content_, nullptr))
              : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                             content_, "is-controlled-by-automation", controlled_by_automation,
                                             nullptr));
  g_signal_connect(view_, "decide-policy", G_CALLBACK(decide_policy_cb), nullptr);
  g_signal_connect(view_, "create", G_CALLBACK(refuse_new_window_cb), nullptr);
  g_signal_connect(view_, "close", G_CALLBACK(view_close_cb), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(permission_request_cb), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(web_process_terminated_cb), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(button_press_cb), this);
  // The recording preflight previews the camera and meters the microphone in
  // the page; WebKit's own media capture stays behind the permission answer.
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  g_object_set(settings, "enable-media-stream", TRUE, "enable-webaudio", TRUE, "enable-mediasource", TRUE, nullptr);

  if (options.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window_);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, visual);
    gtk_widget_set_app_paintable(window_, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(delete_event_cb), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(focus_in_cb), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(focus_out_cb), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(destroy_cb), this);
  first_frame_.emplace(window_, view_);
  size_hidden_view({options.width, options.height});
  load(options.url);
}

WebWindow::~WebWindow() {
  if (!destroyed_ && window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
  if (content_ != nullptr) {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
  }
}

void WebWindow::load(const std::string& url) {
  main_thread::assert_current();
  if (!is_app_url(url.c_str())) {
    core::log::line("navigation-refused", {{"uri", url}});
    return;
  }
  webkit_web_view_load_uri(view_, url.c_str());
}

void WebWindow::show() {
  main_thread::assert_current();
  if (destroyed_) return;
  if (!gtk_widget_get_visible(window_)) first_frame_->hold();
  gtk_widget_show(window_);
}

void WebWindow::hide() {
  main_thread::assert_current();
  gtk_widget_hide(window_);
}

void WebWindow::focus() {
  main_thread::assert_current();
  if (destroyed_) return;
  // Presenting a hidden window shows it, like show().
  if (!gtk_widget_get_visible(window_)) first_frame_->hold();
  gtk_window_present(GTK_WINDOW(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void WebWindow::request_close() {
  main_thread::assert_current();
  if (!on_delete_event()) destroy();
}

void WebWindow::destroy() {
  main_thread::assert_current();
  if (destroyed_) return;
  // A page torn down while its loads still run (a capture overlay withdrawn
  // before its page had set itself up) can take WebKit's automation session
  // with it, every window of a WebDriver client lost: its loads stop first.
  webkit_web_view_stop_loading(view_);
  gtk_widget_destroy(window_);
}

bool WebWindow::is_visible() const { return gtk_widget_get_visible(window_); }
bool WebWindow::is_focused() const { return gtk_window_is_active(GTK_WINDOW(window_)); }

void WebWindow::set_title(const std::string& title) { gtk_window_set_title(GTK_WINDOW(window_), title.c_str()); }

std::string WebWindow::title() const {
  const char* title = gtk_window_get_title(GTK_WINDOW(window_));
  return title ? title : "";
}

void WebWindow::set_size(WindowSize size) {
  gtk_window_resize(GTK_WINDOW(window_), size.width, size.height);
  size_hidden_view(size);
}

void WebWindow::size_hidden_view(WindowSize size) {
  // GTK lays a window's child out only when the window is shown, and WebKit
  // hands that size to the web process, which lays the page out again after
  // the map. Until then the page's layout, and with the DMA-BUF renderer the
  // frames the window shows, are those of a page that was never given a size:
  // the first clicks land where nothing is drawn. Given here, the page has
  // its size before it says it is ready to be shown.
  if (gtk_widget_get_visible(window_) || size.width <= 0 || size.height <= 0) return;
  GtkRequisition minimum{};
  gtk_widget_get_preferred_size(GTK_WIDGET(view_), &minimum, nullptr);
  GtkAllocation allocation{0, 0, std::max(size.width, minimum.width), std::max(size.height, minimum.height)};
  gtk_widget_size_allocate(GTK_WIDGET(view_), &allocation);
}

WindowSize WebWindow::size() const {
  WindowSize size;
  gtk_window_get_size(GTK_WINDOW(window_), &size.width, &size.height);
  return size;
}

void WebWindow::set_min_size(WindowSize size) {
  GdkGeometry hints{};
  hints.min_width = size.width;
  hints.min_height = size.height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
}

void WebWindow::move_to(WindowPoint position) { gtk_window_move(GTK_WINDOW(window_), position.x, position.y); }

WindowPoint WebWindow::position() const {
  WindowPoint point;
  gtk_window_get_position(GTK_WINDOW(window_), &point.x, &point.y);
  return point;
}

void WebWindow::set_always_on_top(bool on_top) { gtk_window_set_keep_above(GTK_WINDOW(window_), on_top); }
void WebWindow::set_decorations(bool decorated) { gtk_window_set_decorated(GTK_WINDOW(window_), decorated); }

void WebWindow::start_dragging() {
  main_thread::assert_current();
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (pointer == nullptr) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // From the press, not from where the pointer has got to by now: the window
  // then follows the whole drag, also what the pointer moved before the move
  // began, and ends under the pointer at the point that was grabbed.
  if (press_) {
    x = press_->x;
    y = press_->y;
  }
  // The page asks once its press has come through; a quick click (a touchpad
  // tap) is over by then. A move begun without the button down is never
  // ended by a release: the window manager drags the window along with the
  // bare pointer and takes the next click or Escape to drop it.
  GdkModifierType buttons{};
  if (GdkWindow* native = gtk_widget_get_window(window_)) gdk_device_get_state(pointer, native, nullptr, &buttons);
  if ((buttons & GDK_BUTTON1_MASK) == 0) return;
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
}

void WebWindow::run_script(const std::string& script) {
  main_thread::assert_current();
  if (destroyed_) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void WebWindow::remove_listener(const std::string& event) {
  auto found = listeners_.find(event);
  if (found != listeners_.end() && --found->second <= 0) listeners_.erase(found);
}

bool WebWindow::on_delete_event() {
  // TRUE keeps the window: the application refused the close.
  return hooks_.close_requested && !hooks_.close_requested(label_);
}

void WebWindow::on_focus(bool focused) {
  if (hooks_.focus_changed) hooks_.focus_changed(label_, focused);
}

void WebWindow::on_destroy() {
  destroyed_ = true;
  first_frame_->forget();
  g_signal_handlers_disconnect_by_data(content_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (hooks_.destroyed) hooks_.destroyed(label_);  // may delete this
}

void WebWindow::use_mock_capture_devices() {
  main_thread::assert_current();
  g_object_set(webkit_web_view_get_settings(view_), "enable-mock-capture-devices", TRUE, nullptr);
}

void WebWindow::on_permission_request(void* request) {
  auto* asked = static_cast<WebKitPermissionRequest*>(request);
  MediaRequest kind = MediaRequest::other;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(asked)) {
    kind = MediaRequest::user_media;
  } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(asked)) {
    kind = MediaRequest::device_info;
  }
  const char* uri = webkit_web_view_get_uri(view_);
  bool may_capture = kind != MediaRequest::other && hooks_.media_allowed && hooks_.media_allowed(label_);
  if (allow_media_request(kind, uri ? uri : "", may_capture)) {
    webkit_permission_request_allow(asked);
  } else {
    core::log::line("permission-refused", {{"window", label_}});
    webkit_permission_request_deny(asked);
  }
}

bool WebWindow::on_message(void* value, void* reply) {
  auto* js = static_cast<JSCValue*>(value);
  auto* answer = static_cast<WebKitScriptMessageReply*>(reply);
  if (!jsc_value_is_string(js)) {
    webkit_script_message_reply_return_error_message(answer, "invalid message: not a string");
    return true;
  }
  // Only pages of the app bundle may call native code.
  if (!is_app_url(webkit_web_view_get_uri(view_))) {
    webkit_script_message_reply_return_error_message(answer, "invalid message: not an application page");
    return true;
  }
  if (!hooks_.message) {
    webkit_script_message_reply_return_error_message(answer, "invalid message: no handler");
    return true;
  }
  char* text = jsc_value_to_string(js);
  std::string message(text ? text : "");
  g_free(text);
  // Received is all WebKit hears, now, with a value of the context the message
  // came in: WebKit reads replies with the context it has when they are given,
  // and lets that one go once pages fall quiet, so a JavaScript value kept for
  // a later answer would be read against another virtual machine.
  JSCValue* received = jsc_value_new_null(jsc_value_get_context(js));
  webkit_script_message_reply_return_value(answer, received);
  g_object_unref(received);
  // Last: a command may close this window.
  hooks_.message(label_, std::move(message));
  return true;
}

std::optional<MonitorArea> monitor_under_pointer() {
  main_thread::assert_current();
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = nullptr;
  if (GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display))) {
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    monitor = gdk_display_get_monitor_at_point(display, x, y);
  }
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle geometry{}, work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  return MonitorArea{geometry.x, geometry.y, geometry.width,  geometry.height, work.x,
                     work.y,     work.width, work.height,     gdk_monitor_get_scale_factor(monitor)};
}

}  // namespace velmora::shell
