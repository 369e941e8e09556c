/*
 * Carries out window presentation's requests on GTK windows. An operation on a window looks it up
 * through app_ by label each time, so no window pointer is kept between calls and a window that
 * has gone is noticed. Rectangles and positions cross this boundary in device pixels and are
 * converted with GTK's integer scale, while inner sizes stay logical. Delayed steps are queued on
 * the GLib main loop.
 */
#include "shell/window_presentation/linux/gtk_presentation_shell.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <memory>

#include "shell/main_thread.h"

namespace velmora::shell::window_presentation::linux_platform {
namespace {

ShellFailure no_window() { return ShellFailure{"the window does not exist"}; }

MonitorInfo info_of(GdkMonitor* monitor) {
  GdkRectangle geometry{}, work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  // GDK reports application pixels; the layout rules work in device pixels.
  auto physical = [scale](const GdkRectangle& r) {
    // The origin is scaled along with the size: a 1920 x 1080 monitor at x 1920 with scale 2
    // becomes 3840 x 2160 at x 3840.
    return PhysicalRect{r.x * scale, r.y * scale, r.width * scale, r.height * scale};
  };
  return MonitorInfo{physical(geometry), physical(work), static_cast<double>(scale)};
}

// The result is used as a divisor in move_outer, so it must not fall below 1.
int scale_of(shell::WebWindow* window) { return std::max(1, gtk_widget_get_scale_factor(window->widget())); }

}  // namespace

// Either sign is enough: the prefer-dark setting, or a theme name with the exact lower-case ending
// "-dark", such as "Adwaita-dark". Without GTK settings the answer is light.
bool desktop_prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  // g_object_get hands out a newly allocated theme name, which is copied and freed below. It may
  // be null.
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
  std::string name = theme ? theme : "";
  g_free(theme);
  return prefer_dark || name.ends_with("-dark");
}

ShellResult<shell::WebWindow*> GtkPresentationShell::find(const std::string& label) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return std::unexpected(no_window());
  return window;
}

bool GtkPresentationShell::has_window(const std::string& label) { return app_.window(label) != nullptr; }

ShellResult<> GtkPresentationShell::build(const shell::WindowOptions& options) {
  auto window = app_.create_window(options);
  if (!window) return std::unexpected(ShellFailure{shell::message(window.error())});
  // Set while the window is still hidden, because the flag matters at the moment of mapping.
  // Showing the window then does not ask for the keyboard; focus() and focus_step() do that
  // separately.
  gtk_window_set_focus_on_map(GTK_WINDOW((*window)->widget()), FALSE);
  return {};
}

void GtkPresentationShell::destroy(const std::string& label) {
  // A missing window is ignored, so clean-up code can call this without checking first.
  if (shell::WebWindow* window = app_.window(label)) window->destroy();
}

// The label is ignored because the preference belongs to the whole desktop.
ShellResult<bool> GtkPresentationShell::prefers_dark(const std::string&) { return desktop_prefers_dark(); }

ShellResult<> GtkPresentationShell::set_background(const std::string& label, Rgba colour) {
  auto window = find(label);
  if (!window) return std::unexpected(window.error());
  // GDK expects channels from 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2.
  GdkRGBA rgba{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
  // GTK 3 marks the override call as deprecated, and these macros silence the warning. Window and
  // web view get the same colour, so no other shade shows before the page paints.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_override_background_color((*window)->widget(), GTK_STATE_FLAG_NORMAL, &rgba);
  G_GNUC_END_IGNORE_DEPRECATIONS
  webkit_web_view_set_background_color((*window)->web_view(), &rgba);
  return {};
}

ShellResult<PhysicalRect> GtkPresentationShell::outer_rect(const std::string& label) {
  auto window = find(label);
  if (!window) return std::unexpected(window.error());
  const int scale = scale_of(*window);
  GdkWindow* native = gtk_widget_get_window((*window)->widget());
  // Frame extents include the window manager's decorations but mean something only for a mapped
  // window. Before that, the position and size known to WebWindow stand in, without a frame.
  if (native != nullptr && gtk_widget_get_mapped((*window)->widget())) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(native, &frame);
    return PhysicalRect{frame.x * scale, frame.y * scale, frame.width * scale, frame.height * scale};
  }
  shell::WindowPoint position = (*window)->position();
  shell::WindowSize size = (*window)->size();
  return PhysicalRect{position.x * scale, position.y * scale, size.width * scale, size.height * scale};
}

ShellResult<std::vector<MonitorInfo>> GtkPresentationShell::monitors() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::unexpected(ShellFailure{"no display"});
  std::vector<MonitorInfo> all;
  // The list keeps GDK's order, and a display without monitors gives an empty list, not a failure.
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) all.push_back(info_of(gdk_display_get_monitor(display, i)));
  return all;
}

std::optional<MonitorInfo> GtkPresentationShell::monitor_under_pointer() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (pointer == nullptr) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Pointer position and monitor lookup both use application pixels, so no scaling is needed until
  // info_of. For a point outside the monitors GDK picks a nearby one.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  if (monitor == nullptr) return std::nullopt;
  return info_of(monitor);
}

std::optional<MonitorInfo> GtkPresentationShell::primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  // GDK may have no primary monitor configured; the first one then takes its place.
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  return info_of(monitor);
}

ShellResult<> GtkPresentationShell::move_outer(const std::string& label, PhysicalPoint position) {
  auto window = find(label);
  if (!window) return std::unexpected(window.error());
  // Reverses the scaling in outer_rect. The integer division truncates towards zero, so at scale 2
  // an x of 101 becomes 50.
  const int scale = scale_of(*window);
  (*window)->move_to({position.x / scale, position.y / scale});
  return {};
}

ShellResult<> GtkPresentationShell::set_min_inner_size(const std::string& label, LogicalSize size) {
  auto window = find(label);
  if (!window) return std::unexpected(window.error());
  (*window)->set_min_size({static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height))});
  return {};
}

ShellResult<> GtkPresentationShell::set_inner_size(const std::string& label, LogicalSize size) {
  auto window = find(label);
  if (!window) return std::unexpected(window.error());
  (*window)->set_size({static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height))});
  return {};
}

ShellResult<> GtkPresentationShell::centre(const std::string& label) {
  auto window = find(label);
  if (!window) return std::unexpected(window.error());
  // This placement policy takes effect when the window is first mapped, so it has to be set before
  // the window is shown.
  gtk_window_set_position(GTK_WINDOW((*window)->widget()), GTK_WIN_POS_CENTER);
  return {};
}

ShellResult<> GtkPresentationShell::move_to_current_workspace(const std::string& label) {
  auto window = find(label);
  if (!window) return std::unexpected(window.error());
  // Only a shown window has an X window to move; a window manager without
  // workspaces ignores the request.
  GdkWindow* native = gtk_widget_get_window((*window)->widget());
  // The type check keeps the X11 call away from windows of another GDK backend. Skipping the move
  // still counts as success.
  if (native != nullptr && GDK_IS_X11_WINDOW(native)) gdk_x11_window_move_to_current_desktop(native);
  return {};
}

ShellResult<> GtkPresentationShell::show(const std::string& label) {
  auto window = find(label);
  if (!window) return std::unexpected(window.error());
  (*window)->show();
  return {};
}

ShellResult<> GtkPresentationShell::unminimize(const std::string& label) {
  auto window = find(label);
  if (!window) return std::unexpected(window.error());
  // Only a request to the window manager, so the window may still be minimized when this returns.
  gtk_window_deiconify(GTK_WINDOW((*window)->widget()));
  return {};
}

ShellResult<> GtkPresentationShell::focus_step(const std::string& label) {
  auto window = find(label);
  if (!window) return std::unexpected(window.error());
  // GTK belongs to the main thread; on another one the step is skipped and still reports success.
  if (!shell::main_thread::is_current()) return {};
  // The time of the current event lets the window manager tell a user's action from an unasked-for
  // focus change. Outside an event it is GDK_CURRENT_TIME.
  gtk_window_present_with_time(GTK_WINDOW((*window)->widget()), gtk_get_current_event_time());
  // Activating the window is not enough: the web view must hold the focus inside it for typing to
  // reach the page.
  gtk_widget_grab_focus(GTK_WIDGET((*window)->web_view()));
  return {};
}

// Unlike focus_step, this goes through WebWindow, which holds a hidden window back until its page
// has painted.
ShellResult<> GtkPresentationShell::focus(const std::string& label) {
  auto window = find(label);
  if (!window) return std::unexpected(window.error());
  (*window)->focus();
  return {};
}

ShellResult<bool> GtkPresentationShell::is_visible(const std::string& label) {
  auto window = find(label);
  if (!window) return std::unexpected(window.error());
  return (*window)->is_visible();
}

void GtkPresentationShell::after(std::chrono::milliseconds delay, std::function<void()> task) {
  // A GLib callback carries only a plain pointer, so the task moves to the heap. GLib's destroy
  // notification deletes it once the source is removed.
  auto* owned = new std::function<void()>(std::move(task));
  // The task runs from the main loop, not inside this call, even with a delay of 0. Whatever it
  // captures must therefore outlive the caller.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        // Makes the timer fire once; continuing would run the task again after each delay.
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace velmora::shell::window_presentation::linux_platform
