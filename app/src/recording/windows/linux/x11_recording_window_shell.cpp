#include "recording/windows/linux/x11_recording_window_shell.h"

#include <cairo.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "capture/panel/linux/gtk_layer_shell.h"
#include "platform/session_capabilities.h"
#include "recording/windows/window_geometry.h"
#include "shell/application.h"
#include "shell/linux/float_until_mapped.h"
#include "shell/linux/web_view_transparency.h"
#include "shell/main_thread.h"

namespace velmora::recording::windows::linux_platform {
namespace {

constexpr const char* kPage = "velmora://localhost/index.html?view=";
// The page's ring and panel, in CSS pixels of the window.
constexpr int kRingThickness = 4;
constexpr int kPanelInset = 4;
constexpr int kPanelRadius = 16;

struct RegionFree {
  void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
using Region = std::unique_ptr<cairo_region_t, RegionFree>;

Region region_of(const std::vector<shell::window_presentation::PhysicalRect>& rects) {
  Region region(cairo_region_create());
  for (const auto& r : rects) {
    cairo_rectangle_int_t rect{r.x, r.y, r.width, r.height};
    cairo_region_union_rectangle(region.get(), &rect);
  }
  return region;
}

// A window with a clear background where a compositing manager blends it and
// WebKit draws the page's clear parts as clear; else shaped and opaque.
bool composited() {
  GdkScreen* screen = gdk_screen_get_default();
  return screen != nullptr && gdk_screen_is_composited(screen) && shell::web_views_draw_transparency();
}

MonitorInfo info_of(GdkMonitor* monitor) {
  GdkRectangle geometry{}, work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  auto physical = [scale](const GdkRectangle& r) {
    return shell::window_presentation::PhysicalRect{r.x * scale, r.y * scale, r.width * scale, r.height * scale};
  };
  return MonitorInfo{physical(geometry), physical(work), static_cast<double>(scale)};
}

int rounded(double value) { return static_cast<int>(std::lround(value)); }

using capture::panel::linux::LayerShell;

// In a Wayland session whose compositor offers wlr-layer-shell, the one way a
// client places its own window; none in an X11 session, which never loads it.
const LayerShell* layer_shell() {
  if (platform::running_session().kind != core::SessionKind::wayland) return nullptr;
  return LayerShell::get();
}

// The layer surface of `widget`, if it is one.
const LayerShell* layer_of(GtkWidget* widget) {
  const LayerShell* layer = layer_shell();
  return layer != nullptr && layer->is_layer_window(GTK_WINDOW(widget)) ? layer : nullptr;
}

// The window manager's states of a window that this shell asks for, kept
// with the window so that the ones asked for last can be asked for again.
struct WmStates {
  bool above = false;
  bool sticky = false;
  bool skip_taskbar = false;
  bool skip_pager = false;
};

constexpr const char* kWmStates = "velmora-wm-states";

WmStates& wm_states_of(GtkWidget* widget) {
  auto* states = static_cast<WmStates*>(g_object_get_data(G_OBJECT(widget), kWmStates));
  if (states == nullptr) {
    states = new WmStates;
    g_object_set_data_full(G_OBJECT(widget), kWmStates, states,
                           [](gpointer data) { delete static_cast<WmStates*>(data); });
  }
  return *states;
}

void apply_wm_states(GtkWidget* widget) {
  const WmStates& states = wm_states_of(widget);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_keep_above(window, states.above);
  if (states.sticky) gtk_window_stick(window);
  else gtk_window_unstick(window);
  gtk_window_set_skip_taskbar_hint(window, states.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, states.skip_pager);
  // GTK passes a skip hint on only when it changes; GDK asks the window
  // manager for it on every call once the window is mapped.
  if (GdkWindow* gdk = gtk_widget_get_window(widget)) {
    gdk_window_set_skip_taskbar_hint(gdk, states.skip_taskbar);
    gdk_window_set_skip_pager_hint(gdk, states.skip_pager);
  }
}

gboolean restate_mapped(GtkWidget* mapped, GdkEvent*, gpointer) {
  apply_wm_states(mapped);
  g_signal_handlers_disconnect_by_func(mapped, reinterpret_cast<gpointer>(restate_mapped), nullptr);
  return FALSE;
}

// A window unmapped and mapped again is unmanaged and managed anew, and the
// window manager clears a withdrawn window's states as it unmanages it: under
// load openbox did so only after GDK had written the states for the new map,
// and managed the bar back from the editor's form with none of them. GDK also
// maps a window with the states it last learnt from the window manager, so one
// changed just before the unmap would come back as it was. So the states are
// set while unmapped, and all of them asked for again once the window is
// mapped and managed: the ones current then, since the form a window changes
// to sets its own after the unmap.
void restate_on_map(GtkWidget* widget) {
  apply_wm_states(widget);
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(restate_mapped), nullptr);
  g_signal_connect(widget, "map-event", G_CALLBACK(restate_mapped), nullptr);
}

constexpr const char* kPlaceOnMap = "velmora-place-on-map";

struct Place {
  int x;
  int y;
  gulong handler = 0;
};

// A window mapped again is managed anew, and the window manager may place it
// itself then: under load openbox took the bar back from the editor's frame
// to its place and then, managing it, put it at (0, 0). The place last asked
// for while unmapped is asked for again once the window is mapped.
void place_on_map(GtkWidget* widget, int x, int y) {
  if (auto previous = reinterpret_cast<gulong>(g_object_get_data(G_OBJECT(widget), kPlaceOnMap)); previous != 0)
    g_signal_handler_disconnect(widget, previous);  // frees its Place
  auto* place = new Place{x, y};
  place->handler = g_signal_connect_data(
      widget, "map-event",
      G_CALLBACK(+[](GtkWidget* mapped, GdkEvent*, gpointer data) -> gboolean {
        auto* p = static_cast<Place*>(data);
        gtk_window_move(GTK_WINDOW(mapped), p->x, p->y);
        g_object_set_data(G_OBJECT(mapped), kPlaceOnMap, nullptr);
        g_signal_handler_disconnect(mapped, p->handler);  // frees p
        return FALSE;
      }),
      place, [](gpointer data, GClosure*) { delete static_cast<Place*>(data); }, GConnectFlags(0));
  g_object_set_data(G_OBJECT(widget), kPlaceOnMap, reinterpret_cast<gpointer>(place->handler));
}

// A toplevel realized before it has a size works one out first, from the
// work area of its monitor, which GDK reads from the X server afresh each
// time: four round trips, which wait on a busy server or compositing manager,
// for a size the border and the bar have already. Given its size first, it
// skips them.
void allocate_before_realize(GtkWidget* widget, int width, int height) {
  GtkRequisition minimum{}, natural{};
  gtk_widget_get_preferred_size(widget, &minimum, &natural);
  GtkAllocation allocation{0, 0, std::max({1, width, minimum.width}), std::max({1, height, minimum.height})};
  gtk_widget_size_allocate(widget, &allocation);
}

}  // namespace

void X11RecordingWindowShell::set_bounding_shape(GtkWidget* widget, const std::optional<Shape>& rects) {
  Region region = rects ? region_of(*rects) : Region();
  gtk_widget_shape_combine_region(widget, region.get());
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return;  // GDK applies it once the window shows
  GdkDisplay* display = gdk_window_get_display(gdk);
  if (!gdk_display_supports_shapes(display)) return;
  // On GDK's own connection, which created the window and will map it: the
  // server takes one connection's requests in order, so the shape is in place
  // before the map without waiting for an answer.
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const Window window = GDK_WINDOW_XID(gdk);
  gdk_x11_display_error_trap_push(display);
  if (!rects) {
    XShapeCombineMask(xdisplay, window, ShapeBounding, 0, 0, None, ShapeSet);
  } else {
    const int scale = std::max(1, gdk_window_get_scale_factor(gdk));
    std::vector<XRectangle> device;
    device.reserve(rects->size());
    for (const auto& r : *rects) {
      device.push_back({static_cast<short>(r.x * scale), static_cast<short>(r.y * scale),
                        static_cast<unsigned short>(r.width * scale), static_cast<unsigned short>(r.height * scale)});
    }
    XShapeCombineRectangles(xdisplay, window, ShapeBounding, 0, 0, device.data(), static_cast<int>(device.size()),
                            ShapeSet, Unsorted);
  }
  gdk_x11_display_error_trap_pop_ignored(display);
}

std::shared_ptr<RecordingWindowShell> make_x11_recording_window_shell(shell::Application& app) {
  return std::make_shared<X11RecordingWindowShell>(app);
}

bool X11RecordingWindowShell::has_window(const std::string& label) { return app_.window(label) != nullptr; }

bool X11RecordingWindowShell::build_control_bar(const std::string& title, LogicalSize size) {
  return build_control_window(title, size, layer_shell() != nullptr);
}

bool X11RecordingWindowShell::build_editor_window(const std::string& title, LogicalSize size) {
  if (!build_control_window(title, size, false)) return false;
  GtkWidget* widget = app_.window(kControlLabel)->widget();
  if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(widget))) shell::linux_platform::pin_until_mapped(widget);
  return realize(kControlLabel);
}

bool X11RecordingWindowShell::takes_form(const std::string& label, ControlForm form) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  if (layer_shell() == nullptr) return true;
  return (layer_of(window->widget()) != nullptr) == (form == ControlForm::bar);
}

void X11RecordingWindowShell::destroy(const std::string& label) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return;
  sizing_.erase(label);
  functions_.erase(label);
  unrealized_.erase(label);
  window->destroy();
}

bool X11RecordingWindowShell::build_control_window(const std::string& title, LogicalSize size, bool layered) {
  shell::main_thread::assert_current();
  shell::WindowOptions options;
  options.label = kControlLabel;
  options.url = std::string(kPage) + "recording-control";
  options.title = title;
  options.width = rounded(size.width);
  options.height = rounded(size.height);
  options.resizable = true;  // pinned below
  options.decorations = false;
  options.always_on_top = true;
  options.transparent = composited();
  options.skip_taskbar = true;
  auto created = app_.create_window(options);
  if (!created) return false;
  sizing_[kControlLabel] = Sizing{true, std::nullopt, options.width, options.height};
  wm_states_of((*created)->widget()) = WmStates{true, true, true, true};
  (void)apply_size_hints(kControlLabel);
  GtkWindow* window = GTK_WINDOW((*created)->widget());
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_window_set_accept_focus(window, FALSE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  gtk_window_stick(window);
  // A layer surface is one from before its first realize, or never.
  if (const LayerShell* layer = layered ? layer_shell() : nullptr) {
    layer->make_floating(window, "velmora-recording");
    // A layer surface held by one corner takes its content's size, and a web
    // view asks for none: without a request it never shows.
    gtk_widget_set_size_request(GTK_WIDGET(window), options.width, options.height);
  }
  functions_[kControlLabel] = Functions{false, false};
  unrealized_[kControlLabel] = Unrealized{false, {}, options.transparent};
  return true;
}

bool X11RecordingWindowShell::build_border(const std::string& title, LogicalRect rect) {
  shell::main_thread::assert_current();
  shell::WindowOptions options;
  options.label = kBorderLabel;
  options.url = std::string(kPage) + "recording-border";
  options.title = title;
  options.width = std::max(1, rounded(rect.width));
  options.height = std::max(1, rounded(rect.height));
  options.resizable = true;  // pinned below
  // Override redirect, so no window manager ever frames it. Asked for no
  // frame, GDK would read the new window's decoration hints back from the
  // server (a round trip as it is realized) only to write "none" over them.
  options.decorations = true;
  options.always_on_top = true;
  options.transparent = composited();
  options.skip_taskbar = true;
  auto created = app_.create_window(options);
  if (!created) return false;
  sizing_[kBorderLabel] = Sizing{true, std::nullopt, options.width, options.height};
  (void)apply_size_hints(kBorderLabel);
  GtkWidget* widget = (*created)->widget();
  gtk_window_set_accept_focus(GTK_WINDOW(widget), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(widget), FALSE);
  unrealized_[kBorderLabel] = Unrealized{true, rect, options.transparent};
  return true;
}

bool X11RecordingWindowShell::realize(const std::string& label) {
  shell::main_thread::assert_current();
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  auto pending = unrealized_.extract(label);
  if (pending.empty()) return true;
  const Unrealized& build = pending.mapped();
  GtkWidget* widget = window->widget();
  const Sizing& sizing = sizing_[label];
  // A layer surface takes its size from its request instead.
  if (build.border || (sizing.fixed && layer_of(widget) == nullptr))
    allocate_before_realize(widget, sizing.width, sizing.height);
  gtk_widget_realize(widget);
  if (build.border) {
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) {
      destroy(label);
      return false;
    }
    // Set before the first map, so the window manager never manages the window.
    gdk_window_set_override_redirect(gdk, TRUE);
    const int x = rounded(build.rect.x), y = rounded(build.rect.y);
    gtk_window_move(GTK_WINDOW(widget), x, y);
    gdk_window_move_resize(gdk, x, y, sizing.width, sizing.height);
    set_bounding_shape(widget, ring_shape(sizing.width, sizing.height, kRingThickness));
    return true;
  }
  (void)apply_functions(label);
  if (!build.transparent)
    set_bounding_shape(widget, rounded_panel_shape(sizing.width, sizing.height, kPanelInset, kPanelRadius));
  return true;
}

bool X11RecordingWindowShell::ignore_cursor_events(const std::string& label) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  Region nothing(cairo_region_create());
  gtk_widget_input_shape_combine_region(window->widget(), nothing.get());
  return true;
}

bool X11RecordingWindowShell::set_sharing(const std::string& label, SharingType sharing) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  GdkWindow* gdk = gtk_widget_get_window(window->widget());
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return true;
  const gulong value = static_cast<gulong>(sharing);
  gdk_property_change(gdk, gdk_atom_intern_static_string("_VELMORA_CAPTURE_SHARING"),
                      gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(&value), 1);
  return true;
}

bool X11RecordingWindowShell::leave_full_screen(const std::string& label) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  gtk_window_unfullscreen(GTK_WINDOW(window->widget()));
  return true;
}

bool X11RecordingWindowShell::unmaximize(const std::string& label) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  gtk_window_unmaximize(GTK_WINDOW(window->widget()));
  return true;
}

bool X11RecordingWindowShell::apply_size_hints(const std::string& label) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  const Sizing& sizing = sizing_[label];
  GdkGeometry hints{};
  int mask = 0;
  auto pin = [&] {
    hints.min_width = hints.max_width = std::max(1, sizing.width);
    hints.min_height = hints.max_height = std::max(1, sizing.height);
    mask = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
  };
  if (sizing.fixed) {
    pin();
  } else if (sizing.min) {
    hints.min_width = rounded(sizing.min->width);
    hints.min_height = rounded(sizing.min->height);
    mask = GDK_HINT_MIN_SIZE;
  }
  if (shell::linux_platform::keep_hints(window->widget(), hints, GdkWindowHints(mask))) pin();
  gtk_window_set_geometry_hints(GTK_WINDOW(window->widget()), nullptr, &hints, GdkWindowHints(mask));
  return true;
}

bool X11RecordingWindowShell::set_min_size(const std::string& label, std::optional<LogicalSize> size) {
  if (app_.window(label) == nullptr) return false;
  sizing_[label].min = size;
  return apply_size_hints(label);
}

bool X11RecordingWindowShell::set_resizable(const std::string& label, bool resizable) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  GtkWindow* gtk = GTK_WINDOW(window->widget());
  gtk_window_set_resizable(gtk, TRUE);
  Sizing& sizing = sizing_[label];
  sizing.fixed = !resizable;
  if (sizing.fixed || shell::linux_platform::pinned_until_mapped(window->widget())) gtk_window_get_size(gtk, &sizing.width, &sizing.height);
  return apply_size_hints(label);
}

// Shadows belong to the compositing manager on X11; there is nothing to change.
bool X11RecordingWindowShell::set_shadow(const std::string& label, bool) { return has_window(label); }

bool X11RecordingWindowShell::apply_functions(const std::string& label) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  GdkWindow* gdk = gtk_widget_get_window(window->widget());
  if (gdk == nullptr) return true;
  const Functions& allowed = functions_[label];
  // With GDK_FUNC_ALL the other bits name the functions taken away.
  int functions = GDK_FUNC_ALL;
  if (!allowed.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (!allowed.minimizable) functions |= GDK_FUNC_MINIMIZE;
  gdk_window_set_functions(gdk, GdkWMFunction(functions));
  return true;
}

bool X11RecordingWindowShell::set_maximizable(const std::string& label, bool maximizable) {
  functions_[label].maximizable = maximizable;
  return apply_functions(label);
}

bool X11RecordingWindowShell::set_minimizable(const std::string& label, bool minimizable) {
  functions_[label].minimizable = minimizable;
  return apply_functions(label);
}

bool X11RecordingWindowShell::set_decorations(const std::string& label, bool decorated) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  GtkWidget* widget = window->widget();
  // A window manager frames a window as it maps it. Framed or unframed while
  // mapped, it re-frames the window in its own time, and its answers cross the
  // size, size hints and position asked for right after: under load the editor
  // kept the bar's size grown to its minimum, and the bar the editor's place.
  // So a change of form is made while the window is unmapped, and the show or
  // present that ends every change maps it anew in its new form.
  if (gtk_window_get_decorated(GTK_WINDOW(widget)) != decorated && gtk_widget_get_mapped(widget)) {
    gtk_widget_hide(widget);
    restate_on_map(widget);
  }
  gtk_window_set_decorated(GTK_WINDOW(widget), decorated);
  gtk_window_set_accept_focus(GTK_WINDOW(widget), decorated);
  gtk_window_set_focus_on_map(GTK_WINDOW(widget), decorated);
  if (decorated || composited()) {
    set_bounding_shape(widget, std::nullopt);
  } else {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    const auto panel = rounded_panel_shape(width, height, kPanelInset, kPanelRadius);
    set_bounding_shape(widget, panel);
  }
  return true;
}

bool X11RecordingWindowShell::set_always_on_top(const std::string& label, bool on_top) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  wm_states_of(window->widget()).above = on_top;
  window->set_always_on_top(on_top);
  return true;
}

bool X11RecordingWindowShell::set_all_workspaces(const std::string& label, bool all) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  GtkWindow* gtk = GTK_WINDOW(window->widget());
  WmStates& states = wm_states_of(window->widget());
  states.sticky = all;
  states.skip_pager = all;
  if (all) gtk_window_stick(gtk);
  else gtk_window_unstick(gtk);
  gtk_window_set_skip_pager_hint(gtk, all);
  return true;
}

bool X11RecordingWindowShell::set_in_taskbar(const std::string& label, bool shown) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  wm_states_of(window->widget()).skip_taskbar = !shown;
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window->widget()), !shown);
  return true;
}

bool X11RecordingWindowShell::set_title(const std::string& label, const std::string& title) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  window->set_title(title);
  return true;
}

bool X11RecordingWindowShell::set_inner_size(const std::string& label, LogicalSize size) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  const int width = rounded(size.width), height = rounded(size.height);
  Sizing& sizing = sizing_[label];
  if (sizing.fixed || shell::linux_platform::pinned_until_mapped(window->widget())) {
    // The pin moves first, or the resize is held to the old size.
    sizing.width = width;
    sizing.height = height;
    (void)apply_size_hints(label);
  }
  window->set_size({width, height});
  // The panel's shape follows the size the bar is given back.
  GtkWidget* widget = window->widget();
  if (layer_of(widget)) gtk_widget_set_size_request(widget, width, height);
  if (!gtk_window_get_decorated(GTK_WINDOW(widget)) && !composited()) {
    const auto panel = rounded_panel_shape(width, height, kPanelInset, kPanelRadius);
    set_bounding_shape(widget, panel);
  }
  return true;
}

bool X11RecordingWindowShell::move_outer(const std::string& label, PhysicalPoint position) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  if (const LayerShell* layer = layer_of(window->widget())) {
    // The output holding the point, and the point in that output's own points.
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; display != nullptr && i < gdk_display_get_n_monitors(display); ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      GdkRectangle area{};
      gdk_monitor_get_geometry(monitor, &area);
      const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
      const int x = position.x / scale - area.x, y = position.y / scale - area.y;
      if (x < 0 || y < 0 || x >= area.width || y >= area.height) continue;
      layer->place(GTK_WINDOW(window->widget()), monitor, x, y);
      return true;
    }
    return false;
  }
  const int scale = std::max(1, gtk_widget_get_scale_factor(window->widget()));
  window->move_to({position.x / scale, position.y / scale});
  if (!gtk_widget_get_mapped(window->widget())) place_on_map(window->widget(), position.x / scale, position.y / scale);
  return true;
}

bool X11RecordingWindowShell::show(const std::string& label) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  window->show();
  return true;
}

bool X11RecordingWindowShell::hide(const std::string& label) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  window->hide();
  return true;
}

std::optional<bool> X11RecordingWindowShell::is_visible(const std::string& label) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return std::nullopt;
  return window->is_visible();
}

bool X11RecordingWindowShell::focus_web_view(const std::string& label) {
  shell::WebWindow* window = app_.window(label);
  if (window == nullptr) return false;
  gtk_widget_grab_focus(GTK_WIDGET(window->web_view()));
  return true;
}

void X11RecordingWindowShell::close(const std::string& label) {
  if (shell::WebWindow* window = app_.window(label)) window->request_close();
}

std::optional<MonitorInfo> X11RecordingWindowShell::monitor_under_pointer() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  if (monitor == nullptr) return std::nullopt;
  return info_of(monitor);
}

std::optional<MonitorInfo> X11RecordingWindowShell::monitor_of(const std::string& label) {
  shell::WebWindow* window = app_.window(label);
  GdkDisplay* display = gdk_display_get_default();
  if (window == nullptr || display == nullptr) return std::nullopt;
  GdkWindow* gdk = gtk_widget_get_window(window->widget());
  if (gdk == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk);
  if (monitor == nullptr) return std::nullopt;
  return info_of(monitor);
}

std::optional<MonitorInfo> X11RecordingWindowShell::primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  return info_of(monitor);
}

bool X11RecordingWindowShell::emit(const std::string& event, const core::json::Json& payload) {
  app_.emit(event, payload);
  return true;
}

bool X11RecordingWindowShell::emit_to(const std::string& label, const std::string& event,
                                      const core::json::Json& payload) {
  if (app_.window(label) == nullptr) return false;
  app_.emit_to(label, event, payload);
  return true;
}

}  // namespace velmora::recording::windows::linux_platform
