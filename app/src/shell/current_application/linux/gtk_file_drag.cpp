/*
 * Runs a native GTK drag of files from a widget and reports its end through a callback. Starting
 * one checks the request and the pointer button, turns the paths into URIs, stores the drag in a
 * single global slot, and only then asks GTK to begin. GTK's signals read that slot to deliver
 * data and to detect the end, and the finishing step empties it. Because there is one slot, a
 * second request during a drag is refused. All of this belongs to the main thread.
 */
#include "shell/current_application/linux/gtk_file_drag.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/log.h"
#include "shell/current_application/drag.h"
#include "shell/main_thread.h"

namespace velmora::shell::current_application::linux_platform {

namespace {

constexpr int kIconSize = 64;

enum Target : guint { uri_list, gnome_copied };

// The running drag; touched only on the main thread. Its reply is emptied by
// the first end signal, so a drag answers once.
struct RunningDrag {
  // Holds a reference of its own, so the widget stays valid until the handlers are disconnected.
  GtkWidget* view = nullptr;
  std::vector<std::string> uris;
  std::function<void(FileDragAnswer)> reply;
  // Zero marks a handler that is not connected; disconnecting that id would draw a GLib warning.
  gulong handlers[3] = {0, 0, 0};
};
std::unique_ptr<RunningDrag> running;

void finish(FileDragAnswer answer) {
  // A second end signal finds the slot empty and does nothing.
  if (!running) return;
  // The slot is emptied before the reply runs, so a callback that starts another drag does not
  // find this one still busy.
  auto drag = std::move(running);
  for (gulong handler : drag->handlers) {
    if (handler != 0) g_signal_handler_disconnect(drag->view, handler);
  }
  g_object_unref(drag->view);
  if (drag->reply) std::exchange(drag->reply, nullptr)(answer);
}

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint info, guint, gpointer) {
  if (!running) return;
  std::string text = info == gnome_copied ? "copy" : "";
  for (const auto& uri : running->uris) {
    if (info == gnome_copied) {
      text += "\n" + uri;
    } else {
      text += uri + "\r\n";
    }
  }
  // The 8 is the number of bits per unit, meaning plain bytes. GTK copies the data, so the local
  // string may go afterwards.
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         reinterpret_cast<const guchar*>(text.data()), static_cast<gint>(text.size()));
}

void on_end(GtkWidget*, GdkDragContext* context, gpointer) {
  // A drop that a target refused ends with no chosen action.
  bool dropped = gdk_drag_context_get_selected_action(context) != 0 && gdk_drag_drop_succeeded(context);
  finish(dropped ? FileDragAnswer::dropped : FileDragAnswer::cancelled);
}

gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer) {
  // No target, a user cancel, a grab broken: all mean nothing was delivered.
  finish(FileDragAnswer::cancelled);
  // FALSE lets GTK go on with its own handling of a failed drag, such as the icon's return
  // animation.
  return FALSE;
}

// Returns a surface the caller must destroy, or null if neither the file's own icon nor the
// generic one loads.
cairo_surface_t* file_icon(const std::string& path, int scale) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  g_object_unref(file);
  // The icon is borrowed from info, so info is released only after the theme lookup.
  GIcon* icon = info != nullptr ? g_file_info_get_icon(info) : nullptr;
  GtkIconInfo* found = icon != nullptr ? gtk_icon_theme_lookup_by_gicon_for_scale(gtk_icon_theme_get_default(), icon,
                                                                                   kIconSize, scale,
                                                                                   GTK_ICON_LOOKUP_FORCE_SIZE)
                                       : nullptr;
  if (found == nullptr) {
    found = gtk_icon_theme_lookup_icon_for_scale(gtk_icon_theme_get_default(), "text-x-generic", kIconSize, scale,
                                                 GTK_ICON_LOOKUP_FORCE_SIZE);
  }
  if (info != nullptr) g_object_unref(info);
  if (found == nullptr) return nullptr;
  GdkPixbuf* pixbuf = gtk_icon_info_load_icon(found, nullptr);
  g_object_unref(found);
  if (pixbuf == nullptr) return nullptr;
  cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(pixbuf, scale, nullptr);
  g_object_unref(pixbuf);
  return surface;
}

// The stacked file icons, with the first one centred on the pointer.
cairo_surface_t* drag_icon(const std::vector<std::string>& paths, int scale) {
  // Needs at least one path, since size - 1 would wrap on an empty list. Three files give 64 + 8 =
  // 72 points, which at scale 2 is a canvas of 144 pixels.
  int side = kIconSize + icon_offset(paths.size() - 1);
  cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side * scale, side * scale);
  cairo_surface_set_device_scale(canvas, scale, scale);
  cairo_t* cr = cairo_create(canvas);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    cairo_surface_t* icon = file_icon(paths[i], scale);
    // A file without an icon leaves a gap in the stack; the drag itself goes on.
    if (icon == nullptr) continue;
    cairo_set_source_surface(cr, icon, icon_offset(i), icon_offset(i));
    cairo_paint(cr);
    cairo_surface_destroy(icon);
  }
  cairo_destroy(cr);
  // The device offset is in pixels, hence the factor: at scale 2 the hot spot lies 64 pixels in,
  // the middle of the first icon.
  cairo_surface_set_device_offset(canvas, -kIconSize / 2.0 * scale, -kIconSize / 2.0 * scale);
  return canvas;
}

// One line per drag the shell did not begin, naming the step that refused.
void log_refused(std::string_view reason, std::string detail = {}) {
  if (detail.empty()) {
    core::log::line("file-drag-refused", {{"reason", std::string(reason)}});
  } else {
    core::log::line("file-drag-refused", {{"reason", std::string(reason)}, {"grab", std::move(detail)}});
  }
}

const char* grab_status_name(GdkGrabStatus status) {
  switch (status) {
    case GDK_GRAB_SUCCESS: return "success";
    case GDK_GRAB_ALREADY_GRABBED: return "already-grabbed";
    case GDK_GRAB_INVALID_TIME: return "invalid-time";
    case GDK_GRAB_NOT_VIEWABLE: return "not-viewable";
    case GDK_GRAB_FROZEN: return "frozen";
    case GDK_GRAB_FAILED: return "failed";
  }
  return "unknown";
}

// GTK refuses a drag on X11 only when its pointer grab fails, and keeps the
// reason to itself; asking for the same grab again tells it (another client
// holding the pointer, a frozen pointer). A grab that now succeeds is let go.
std::string pointer_grab_refusal(GtkWidget* view) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
  GdkWindow* window = gtk_widget_get_window(view);
  if (seat == nullptr || window == nullptr) return "no-seat";
  GdkGrabStatus status =
      gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_POINTER, FALSE, nullptr, nullptr, nullptr, nullptr);
  if (status == GDK_GRAB_SUCCESS) gdk_seat_ungrab(seat);
  return grab_status_name(status);
}

// Asks the device for its present state, because the press was reported by the page and the button
// may have been released since.
bool primary_button_down(GtkWidget* view) {
  GdkWindow* window = gtk_widget_get_window(view);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (window == nullptr || pointer == nullptr) return false;
  GdkModifierType mask{};
  gdk_device_get_state(pointer, window, nullptr, &mask);
  return (mask & GDK_BUTTON1_MASK) != 0;
}

}  // namespace

// Each path through here answers the callback or stores it for the end signals. A refusal calls it
// before this function returns, so the caller must be ready for an immediate answer.
void begin_file_drag(GtkWidget* view, FileDragRequest request, std::function<void(FileDragAnswer)> reply) {
  shell::main_thread::assert_current();
  const char* refusal = nullptr;
  if (running) {
    refusal = "busy";
  } else if (view == nullptr || !gtk_widget_get_mapped(view)) {
    refusal = "unmapped";
  } else if (request.paths.empty()) {
    refusal = "no-files";
  }
  if (refusal != nullptr) {
    log_refused(refusal);
    reply(FileDragAnswer::failed);
    return;
  }
  if (!primary_button_down(view)) {
    // The button came up before the drag could begin: nothing to drag.
    log_refused("button-up");
    reply(FileDragAnswer::cancelled);
    return;
  }
  std::vector<std::string> uris;
  // The URIs are built before anything is stored or connected, so one bad path refuses the whole
  // drag with nothing to undo. A relative path or a name that is not UTF-8 yields no URI.
  for (const auto& path : request.paths) {
    gchar* uri = g_utf8_validate(path.c_str(), -1, nullptr) ? g_filename_to_uri(path.c_str(), nullptr, nullptr) : nullptr;
    if (uri == nullptr) {
      log_refused("no-uri");
      reply(FileDragAnswer::failed);
      return;
    }
    uris.emplace_back(uri);
    g_free(uri);
  }
  // The flag offers both formats to other applications, so the page cannot receive its own drag.
  static const GtkTargetEntry kTargets[] = {
      {const_cast<gchar*>("text/uri-list"), GTK_TARGET_OTHER_APP, uri_list},
      {const_cast<gchar*>("x-special/gnome-copied-files"), GTK_TARGET_OTHER_APP, gnome_copied},
  };
  // The slot and handlers are set up before GTK starts, so a signal raised during the start
  // already finds them.
  running = std::make_unique<RunningDrag>();
  running->view = GTK_WIDGET(g_object_ref(view));
  running->uris = std::move(uris);
  running->reply = std::move(reply);
  running->handlers[0] = g_signal_connect(view, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
  running->handlers[1] = g_signal_connect(view, "drag-end", G_CALLBACK(on_end), nullptr);
  running->handlers[2] = g_signal_connect(view, "drag-failed", G_CALLBACK(on_failed), nullptr);

  GtkAllocation area{};
  gtk_widget_get_allocation(view, &area);
  GtkTargetList* targets = gtk_target_list_new(kTargets, G_N_ELEMENTS(kTargets));
  GdkDragContext* context =
      gtk_drag_begin_with_coordinates(view, targets, GDK_ACTION_COPY, 1, nullptr,
                                      static_cast<int>(request.x_fraction * area.width),
                                      static_cast<int>(request.y_fraction * area.height));
  gtk_target_list_unref(targets);
  if (context == nullptr) {
    log_refused("gtk-refused", pointer_grab_refusal(view));
    // No drag exists to signal an end, so this clears the slot, drops the handlers and answers.
    finish(FileDragAnswer::failed);
    return;
  }
  // The paths are still in the request, as only the URIs were moved into the slot.
  cairo_surface_t* icon = drag_icon(request.paths, gtk_widget_get_scale_factor(view));
  gtk_drag_set_icon_surface(context, icon);
  // GTK keeps its own reference to the surface, so this one is given up.
  cairo_surface_destroy(icon);
}

}  // namespace velmora::shell::current_application::linux_platform
