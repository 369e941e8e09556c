#include "capture/panel/linux/gtk_layer_shell.h"

#include <dlfcn.h>
#include <gtk-layer-shell/gtk-layer-shell.h>

#include "core/log.h"

#ifndef VELMORA_GTK_LAYER_SHELL_SONAME
#error "the build names the gtk-layer-shell library (VELMORA_GTK_LAYER_SHELL_SONAME)"
#endif

namespace velmora::capture::panel::linux {

struct LayerShell::Calls {
  decltype(&gtk_layer_is_supported) is_supported = nullptr;
  decltype(&gtk_layer_init_for_window) init_for_window = nullptr;
  decltype(&gtk_layer_is_layer_window) is_layer_window = nullptr;
  decltype(&gtk_layer_set_namespace) set_namespace = nullptr;
  decltype(&gtk_layer_set_layer) set_layer = nullptr;
  decltype(&gtk_layer_set_monitor) set_monitor = nullptr;
  decltype(&gtk_layer_set_anchor) set_anchor = nullptr;
  decltype(&gtk_layer_set_margin) set_margin = nullptr;
  decltype(&gtk_layer_set_exclusive_zone) set_exclusive_zone = nullptr;
  decltype(&gtk_layer_set_keyboard_mode) set_keyboard_mode = nullptr;
};

namespace {

template <class F>
bool bind(void* library, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(library, name));
  return slot != nullptr;
}

const LayerShell::Calls* open_calls() {
  // Never closed: the windows it made keep its code in use until exit.
  void* library = dlopen(VELMORA_GTK_LAYER_SHELL_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    core::log::line("layer-shell-unavailable", {{"reason", error != nullptr ? error : "dlopen"}});
    return nullptr;
  }
  static LayerShell::Calls calls;
  const bool bound = bind(library, "gtk_layer_is_supported", calls.is_supported) &&
                     bind(library, "gtk_layer_init_for_window", calls.init_for_window) &&
                     bind(library, "gtk_layer_is_layer_window", calls.is_layer_window) &&
                     bind(library, "gtk_layer_set_namespace", calls.set_namespace) &&
                     bind(library, "gtk_layer_set_layer", calls.set_layer) &&
                     bind(library, "gtk_layer_set_monitor", calls.set_monitor) &&
                     bind(library, "gtk_layer_set_anchor", calls.set_anchor) &&
                     bind(library, "gtk_layer_set_margin", calls.set_margin) &&
                     bind(library, "gtk_layer_set_exclusive_zone", calls.set_exclusive_zone) &&
                     bind(library, "gtk_layer_set_keyboard_mode", calls.set_keyboard_mode);
  if (!bound) {
    core::log::line("layer-shell-unavailable", {{"reason", "symbols"}});
    return nullptr;
  }
  if (!calls.is_supported()) {
    core::log::line("layer-shell-unavailable", {{"reason", "compositor"}});
    return nullptr;
  }
  return &calls;
}

}  // namespace
}  // namespace velmora::capture::panel::linux

namespace velmora::capture::panel::linux {

const LayerShell* LayerShell::get() {
  static const Calls* calls = open_calls();
  static const LayerShell shell(calls);
  return calls != nullptr ? &shell : nullptr;
}

void LayerShell::make_overlay(GtkWindow* window, GdkMonitor* monitor) const {
  calls_->init_for_window(window);
  calls_->set_namespace(window, "velmora-capture");
  calls_->set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  calls_->set_monitor(window, monitor);
  for (auto edge : {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT, GTK_LAYER_SHELL_EDGE_TOP,
                    GTK_LAYER_SHELL_EDGE_BOTTOM})
    calls_->set_anchor(window, edge, TRUE);
  // -1: laid over other surfaces' exclusive zones (panels, bars), not beside them.
  calls_->set_exclusive_zone(window, -1);
  calls_->set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
}

void LayerShell::make_floating(GtkWindow* window, const char* name_space) const {
  calls_->init_for_window(window);
  calls_->set_namespace(window, name_space);
  calls_->set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  // Held by its top left corner, so the margins are its place on the output.
  calls_->set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
  calls_->set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
  calls_->set_anchor(window, GTK_LAYER_SHELL_EDGE_RIGHT, FALSE);
  calls_->set_anchor(window, GTK_LAYER_SHELL_EDGE_BOTTOM, FALSE);
  // -1: measured from the output's edge, not from beside the panels' zones.
  calls_->set_exclusive_zone(window, -1);
  calls_->set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
}

void LayerShell::place(GtkWindow* window, GdkMonitor* monitor, int left, int top) const {
  calls_->set_monitor(window, monitor);
  calls_->set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, left);
  calls_->set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, top);
}

void LayerShell::set_exclusive_keyboard(GtkWindow* window, bool exclusive) const {
  calls_->set_keyboard_mode(window, exclusive ? GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE
                                              : GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
}

bool LayerShell::is_layer_window(GtkWindow* window) const { return calls_->is_layer_window(window); }

}  // namespace velmora::capture::panel::linux
