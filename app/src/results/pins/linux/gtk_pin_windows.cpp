#include "results/pins/linux/gtk_pin_windows.h"

#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "shell/application.h"
#include "shell/linux/float_until_mapped.h"
#include "shell/web_window.h"
#include "shell/window_presentation/window_presentation.h"

namespace velmora::results::pins::linux_platform {

namespace {

GtkWidget* widget_of(shell::Application& app, const std::string& label) {
  shell::WebWindow* window = app.window(label);
  return window != nullptr ? window->widget() : nullptr;
}

int rounded(double value) { return static_cast<int>(std::lround(value)); }

// A zoom's size until the window reports it. GTK sends a size to the window
// manager once and then takes its own record of that request as done: when a
// busy window manager answers with the old size instead (a configure it had
// queued before the request), asking GTK again changes nothing and the zoom is
// lost. Each answer with another size re-sends the size straight to the
// window, a few times at most, so that a later drag by the user is not fought.
struct WantedSize {
  int width = 0;
  int height = 0;
  int resends_left = 0;
};
constexpr const char* kWantedSizeKey = "velmora-pin-wanted-size";
constexpr int kResends = 3;

gboolean configured(GtkWidget* widget, GdkEventConfigure* event, gpointer) {
  auto* wanted = static_cast<WantedSize*>(g_object_get_data(G_OBJECT(widget), kWantedSizeKey));
  if (wanted == nullptr || wanted->resends_left <= 0) return FALSE;
  if (event->width == wanted->width && event->height == wanted->height) {
    wanted->resends_left = 0;
    return FALSE;
  }
  --wanted->resends_left;
  if (GdkWindow* native = gtk_widget_get_window(widget)) gdk_window_resize(native, wanted->width, wanted->height);
  return FALSE;
}

struct MenuCallbacks {
  std::function<void(const std::string&)> chosen;
  std::function<void()> closed;
  // A menu that goes without ever closing (its pop-up failed) still answers.
  ~MenuCallbacks() {
    if (closed) closed();
  }
};

void item_activated(GtkMenuItem* item, gpointer data) {
  auto* callbacks = static_cast<MenuCallbacks*>(data);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "velmora-id"));
  // A check item toggles itself before it activates; the action decides.
  if (id != nullptr && callbacks->chosen) callbacks->chosen(id);
}

void menu_deactivated(GtkMenuShell* menu, gpointer data) {
  auto* callbacks = static_cast<MenuCallbacks*>(data);
  if (callbacks->closed) {
    auto closed = std::move(callbacks->closed);
    callbacks->closed = nullptr;
    closed();
  }
  // The chosen item activates after the menu deactivates, so the menu goes later.
  g_idle_add(
      [](gpointer widget) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(widget));
        g_object_unref(widget);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(menu));
}

void append_entries(GtkWidget* menu, const std::vector<MenuEntry>& entries, MenuCallbacks* callbacks) {
  for (const MenuEntry& entry : entries) {
    GtkWidget* item = nullptr;
    if (!entry.children.empty()) {
      item = gtk_menu_item_new_with_label(entry.text.c_str());
      GtkWidget* submenu = gtk_menu_new();
      append_entries(submenu, entry.children, callbacks);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    } else {
      if (entry.check) {
        item = gtk_check_menu_item_new_with_label(entry.text.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
      } else {
        item = gtk_menu_item_new_with_label(entry.text.c_str());
      }
      g_object_set_data_full(G_OBJECT(item), "velmora-id", g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(item_activated), callbacks);
    }
    gtk_widget_set_sensitive(item, TRUE);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
}

}  // namespace

AspectRange aspect_range(double ratio) {
  // X11 carries an aspect as a fraction with 65536 on one side: GDK cuts the
  // other side down, so the same ratio given as both limits arrives as a
  // range that leaves out the ratio itself, and the window manager trims the
  // pin's own size (500 x 300 became 499 x 299) and blurs its picture. The
  // limits are widened by a little more than two steps of that fraction.
  const double steps = ratio <= 1 ? 65536.0 * ratio : 65536.0 / ratio;
  const double margin = 2.0 / std::max(steps, 1.0) + 1e-6;
  return {ratio * (1.0 - margin), ratio * (1.0 + margin)};
}

namespace {

constexpr char kMinimumWidthKey[] = "velmora-pin-minimum-width";
constexpr char kMinimumHeightKey[] = "velmora-pin-minimum-height";

}  // namespace

bool GtkPinWindows::exists(const std::string& label) { return app_.window(label) != nullptr; }

bool GtkPinWindows::build(const PinWindowSpec& spec) {
  shell::WindowOptions options;
  options.label = spec.label;
  options.url = "velmora://localhost/" + spec.route;
  options.title = spec.title;
  options.width = rounded(spec.base.width);
  options.height = rounded(spec.base.height);
  options.min_width = rounded(spec.minimum.width);
  options.min_height = rounded(spec.minimum.height);
  options.resizable = true;
  options.decorations = false;
  options.always_on_top = true;
  if (!presentation_.build_interactive_window(options)) return false;
  GtkWidget* widget = widget_of(app_, spec.label);
  if (widget == nullptr) return false;
  // The aspect hints replace the window's minimum size; they take it from here.
  g_object_set_data(G_OBJECT(widget), kMinimumWidthKey, GINT_TO_POINTER(options.min_width));
  g_object_set_data(G_OBJECT(widget), kMinimumHeightKey, GINT_TO_POINTER(options.min_height));
  GtkWindow* window = GTK_WINDOW(widget);
  // A tiling compositor would otherwise tile the pin over its output.
  if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(widget))) {
    shell::linux_platform::pin_until_mapped(widget);
    GdkGeometry fixed{};
    fixed.min_width = fixed.max_width = options.width;
    fixed.min_height = fixed.max_height = options.height;
    gtk_window_set_geometry_hints(window, nullptr, &fixed, static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_stick(window);
  gtk_window_set_accept_focus(window, TRUE);
  GdkDisplay* display = gdk_display_get_default();
  if (spec.origin) {
    // Over the captured region, kept on the display that held it.
    const int x = static_cast<int>(std::lround(spec.origin->first));
    const int y = static_cast<int>(std::lround(spec.origin->second));
    GdkRectangle area{x, y, options.width, options.height};
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y)) gdk_monitor_get_geometry(monitor, &area);
    const int left = std::clamp(x, area.x, std::max(area.x, area.x + area.width - options.width));
    const int top = std::clamp(y, area.y, std::max(area.y, area.y + area.height - options.height));
    gtk_window_move(window, left, top);
  } else if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) {
    GdkRectangle area;
    gdk_monitor_get_geometry(primary, &area);
    gtk_window_move(window, area.x + (area.width - options.width) / 2, area.y + (area.height - options.height) / 2);
  } else {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  return true;
}

bool GtkPinWindows::keep_aspect(const std::string& label, Size aspect) {
  GtkWidget* widget = widget_of(app_, label);
  if (widget == nullptr || !(aspect.width > 0) || !(aspect.height > 0)) return false;
  GdkGeometry hints{};
  hints.min_width = std::max(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kMinimumWidthKey)), 1);
  hints.min_height = std::max(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kMinimumHeightKey)), 1);
  // A zero base size: without one, window managers take the minimum as the
  // base and apply the aspect to what lies beyond it.
  hints.base_width = 0;
  hints.base_height = 0;
  const AspectRange range = aspect_range(aspect.width / aspect.height);
  hints.min_aspect = range.min;
  hints.max_aspect = range.max;
  const auto mask = static_cast<GdkWindowHints>(GDK_HINT_ASPECT | GDK_HINT_MIN_SIZE | GDK_HINT_BASE_SIZE);
  // A pin waiting for its map keeps its fixed size until then.
  if (!shell::linux_platform::keep_hints(widget, hints, mask))
    gtk_window_set_geometry_hints(GTK_WINDOW(widget), nullptr, &hints, mask);
  return true;
}

bool GtkPinWindows::present(const std::string& label) {
  return presentation_.present_interactive_window(label).has_value();
}

void GtkPinWindows::destroy(const std::string& label) {
  if (shell::WebWindow* window = app_.window(label)) window->destroy();
}

bool GtkPinWindows::close(const std::string& label) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  window->request_close();
  return true;
}

std::optional<double> GtkPinWindows::opacity(const std::string& label) {
  GtkWidget* widget = widget_of(app_, label);
  if (widget == nullptr) return std::nullopt;
  return gtk_widget_get_opacity(widget);
}

bool GtkPinWindows::set_opacity(const std::string& label, double opacity) {
  GtkWidget* widget = widget_of(app_, label);
  if (widget == nullptr) return false;
  gtk_widget_set_opacity(widget, opacity);
  return true;
}

std::optional<bool> GtkPinWindows::click_through(const std::string& label) {
  GtkWidget* widget = widget_of(app_, label);
  if (widget == nullptr) return std::nullopt;
  return g_object_get_data(G_OBJECT(widget), kClickThroughKey) != nullptr;
}

bool GtkPinWindows::set_click_through(const std::string& label, bool on) {
  GtkWidget* widget = widget_of(app_, label);
  GdkWindow* native = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
  if (native == nullptr) return false;
  if (on) {
    cairo_region_t* empty = cairo_region_create();
    gdk_window_input_shape_combine_region(native, empty, 0, 0);
    cairo_region_destroy(empty);
  } else {
    gdk_window_input_shape_combine_region(native, nullptr, 0, 0);
  }
  g_object_set_data(G_OBJECT(widget), kClickThroughKey, on ? GINT_TO_POINTER(1) : nullptr);
  return true;
}

std::optional<PinFrame> GtkPinWindows::frame(const std::string& label) {
  GtkWidget* widget = widget_of(app_, label);
  if (widget == nullptr) return std::nullopt;
  PinFrame frame;
  frame.scale = gtk_widget_get_scale_factor(widget);
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  int scale = static_cast<int>(frame.scale);
  frame.inner_width = width * scale;
  frame.inner_height = height * scale;
  frame.outer_x = x * scale;
  frame.outer_y = y * scale;
  return frame;
}

std::optional<PixelRect> GtkPinWindows::work_area(const std::string& label) {
  GtkWidget* widget = widget_of(app_, label);
  if (widget == nullptr) return std::nullopt;
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkWindow* native = gtk_widget_get_window(widget);
  GdkMonitor* monitor = native != nullptr ? gdk_display_get_monitor_at_window(display, native)
                                          : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int scale = gdk_monitor_get_scale_factor(monitor);
  return PixelRect{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
}

bool GtkPinWindows::set_inner_size(const std::string& label, Size logical) {
  GtkWidget* widget = widget_of(app_, label);
  if (widget == nullptr) return false;
  const int width = std::max(rounded(logical.width), 1);
  const int height = std::max(rounded(logical.height), 1);
  auto* wanted = static_cast<WantedSize*>(g_object_get_data(G_OBJECT(widget), kWantedSizeKey));
  if (wanted == nullptr) {
    wanted = new WantedSize{};
    g_object_set_data_full(G_OBJECT(widget), kWantedSizeKey, wanted,
                           [](gpointer data) { delete static_cast<WantedSize*>(data); });
    g_signal_connect(widget, "configure-event", G_CALLBACK(configured), nullptr);
  }
  *wanted = WantedSize{width, height, kResends};
  shell::linux_platform::release_pin(widget);
  gtk_window_resize(GTK_WINDOW(widget), width, height);
  return true;
}

bool GtkPinWindows::move_outer(const std::string& label, int x, int y) {
  GtkWidget* widget = widget_of(app_, label);
  if (widget == nullptr) return false;
  int scale = std::max(gtk_widget_get_scale_factor(widget), 1);
  gtk_window_move(GTK_WINDOW(widget), x / scale, y / scale);
  return true;
}

bool GtkPinWindows::popup_menu(const std::string& label, std::vector<MenuEntry> entries,
                               std::function<void(const std::string& id)> chosen, std::function<void()> closed) {
  GtkWidget* widget = widget_of(app_, label);
  if (widget == nullptr) return false;
  GtkWidget* menu = gtk_menu_new();
  auto* callbacks = new MenuCallbacks{std::move(chosen), std::move(closed)};
  g_object_set_data_full(G_OBJECT(menu), "velmora-callbacks", callbacks,
                         [](gpointer data) { delete static_cast<MenuCallbacks*>(data); });
  append_entries(menu, entries, callbacks);
  gtk_widget_show_all(menu);
  gtk_menu_attach_to_widget(GTK_MENU(menu), widget, nullptr);
  g_signal_connect(menu, "deactivate", G_CALLBACK(menu_deactivated), callbacks);
  GdkEvent* event = gtk_get_current_event();
  GdkWindow* native = gtk_widget_get_window(widget);
  if (event != nullptr || native == nullptr) {
    gtk_menu_popup_at_pointer(GTK_MENU(menu), event);
  } else {
    // A command arrives without an input event; the pointer's place over the
    // window stands in for it.
    int x = 0, y = 0;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer != nullptr) gdk_window_get_device_position(native, pointer, &x, &y, nullptr);
    GdkRectangle at{x, y, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(menu), native, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
  }
  if (event != nullptr) gdk_event_free(event);
  return true;
}

}  // namespace velmora::results::pins::linux_platform
