#pragma once
// gtk-layer-shell, opened with dlopen the first time a Wayland overlay or the
// recording control bar asks for it, so an X11 session never loads it. It
// turns a GTK window into a surface of the compositor's wlr-layer-shell (sway,
// KDE Plasma): above every window and panel, on one output, with the keyboard
// held exclusively while the overlay selects; or placed at a point of its
// output, the one thing a Wayland client may not do with its own windows.
// Main thread only.

typedef struct _GtkWindow GtkWindow;
typedef struct _GdkMonitor GdkMonitor;

namespace velmora::capture::panel::linux {

// The library's entry points, bound once.
struct LayerShellCalls;

class LayerShell {
 public:
  // The library, where it opens and the compositor offers the protocol; none
  // otherwise (GNOME, or the package missing). Decided once.
  static const LayerShell* get();

  // Before the window is realized: a surface on the overlay layer, anchored to
  // every edge of `monitor` and over the panels' zones.
  void make_overlay(GtkWindow* window, GdkMonitor* monitor) const;
  // Before the window is realized: a surface on the overlay layer of the
  // output `place` names, at the point it names, that never takes the keyboard
  // (the recording control bar).
  void make_floating(GtkWindow* window, const char* name_space) const;
  // `left`, `top`: the surface's top left corner in the output's own points.
  void place(GtkWindow* window, GdkMonitor* monitor, int left, int top) const;
  // Exclusive: every key reaches the window; otherwise it has the keyboard only
  // once clicked, as an ordinary window.
  void set_exclusive_keyboard(GtkWindow* window, bool exclusive) const;
  bool is_layer_window(GtkWindow* window) const;

 private:
  explicit LayerShell(const LayerShellCalls* calls) : calls_(calls) {}
  const LayerShellCalls* calls_;
};

}  // namespace velmora::capture::panel::linux
