/*
 * Binds the gtk-layer-shell functions at run time and wraps them in one process-wide LayerShell.
 * Callers get it from LayerShell::get(), which gives null when the library or the compositor's
 * support is absent. They then turn a not yet realized window into a full-output overlay or a
 * floating surface; a floating one is positioned afterwards through its margins.
 */
#include "capture/panel/linux/gtk_layer_shell.h"

#include <gtk-layer-shell/gtk-layer-shell.h>

#include "core/library_calls.h"
#include "core/log.h"

#ifndef VELMORA_GTK_LAYER_SHELL_SONAME
#error "the build names the gtk-layer-shell library (VELMORA_GTK_LAYER_SHELL_SONAME)"
#endif

// The one list behind both the struct of function pointers and its loader: a function has to be
// added here before it can be called through calls_.
#define VELMORA_LAYER_SHELL_CALLS(X)                                                                  \
  X(gtk_layer_is_supported) X(gtk_layer_init_for_window) X(gtk_layer_is_layer_window)                 \
  X(gtk_layer_set_namespace) X(gtk_layer_set_layer) X(gtk_layer_set_monitor) X(gtk_layer_set_anchor) \
  X(gtk_layer_set_margin) X(gtk_layer_set_exclusive_zone) X(gtk_layer_set_keyboard_mode)

namespace velmora::capture::panel::linux {

VELMORA_LIBRARY_CALLS_STRUCT(LayerShellCalls, VELMORA_LAYER_SHELL_CALLS)

namespace {

VELMORA_LIBRARY_CALLS_LOADER(LayerShellCalls, layer_shell_library, VELMORA_LAYER_SHELL_CALLS,
                             VELMORA_GTK_LAYER_SHELL_SONAME)

}  // namespace

const LayerShell* LayerShell::get() {
  // The initializer runs once, on the first call, and its result is kept. A null is kept too, so
  // later calls neither try again nor log again.
  static const LayerShell* shell = []() -> const LayerShell* {
    const LayerShellCalls* calls = layer_shell_library();
    if (calls == nullptr) {
      // The line before names the library or the call that was missing.
      core::log::line("layer-shell-unavailable", {{"reason", "library"}});
      return nullptr;
    }
    // Asked only after the library is bound, since the question is itself one of its calls.
    if (!calls->gtk_layer_is_supported()) {
      core::log::line("layer-shell-unavailable", {{"reason", "compositor"}});
      return nullptr;
    }
    static const LayerShell layer_shell(calls);
    return &layer_shell;
  }();
  return shell;
}

void LayerShell::make_overlay(GtkWindow* window, GdkMonitor* monitor) const {
  // First, because the setters below act on a window that is already a layer surface.
  calls_->gtk_layer_init_for_window(window);
  calls_->gtk_layer_set_namespace(window, "velmora-capture");
  calls_->gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  calls_->gtk_layer_set_monitor(window, monitor);
  // Anchored to opposite edges, the surface is stretched between them, so all four make it fill
  // the output whatever size the window asked for.
  for (auto edge : {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT, GTK_LAYER_SHELL_EDGE_TOP,
                    GTK_LAYER_SHELL_EDGE_BOTTOM})
    calls_->gtk_layer_set_anchor(window, edge, TRUE);
  // -1: laid over other surfaces' exclusive zones (panels, bars), not beside them.
  calls_->gtk_layer_set_exclusive_zone(window, -1);
  // Starts without the keyboard; it is given in a separate step once the overlay is to select.
  calls_->gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
}

void LayerShell::make_floating(GtkWindow* window, const char* name_space) const {
  calls_->gtk_layer_init_for_window(window);
  calls_->gtk_layer_set_namespace(window, name_space);
  calls_->gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  // Held by its top left corner, so the margins are its place on the output.
  calls_->gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
  calls_->gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
  // Left free on the right and bottom, the surface keeps the window's own size instead of being
  // stretched.
  calls_->gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_RIGHT, FALSE);
  calls_->gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_BOTTOM, FALSE);
  // -1: measured from the output's edge, not from beside the panels' zones.
  calls_->gtk_layer_set_exclusive_zone(window, -1);
  calls_->gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
}

void LayerShell::place(GtkWindow* window, GdkMonitor* monitor, int left, int top) const {
  calls_->gtk_layer_set_monitor(window, monitor);
  // A margin counts only on an anchored edge, so this relies on make_floating's left and top
  // anchors. With left 40 and top 12, the corner lies 40 points right of and 12 below the output's
  // top left corner.
  calls_->gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, left);
  calls_->gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, top);
}

void LayerShell::set_exclusive_keyboard(GtkWindow* window, bool exclusive) const {
  calls_->gtk_layer_set_keyboard_mode(window, exclusive ? GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE
                                              : GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
}

bool LayerShell::is_layer_window(GtkWindow* window) const { return calls_->gtk_layer_is_layer_window(window); }

}  // namespace velmora::capture::panel::linux
