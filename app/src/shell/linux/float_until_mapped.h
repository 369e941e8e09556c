#pragma once
// A tiling Wayland compositor (sway) tiles every toplevel but those with a
// parent or a fixed size (minimum = maximum), which float at their own size;
// it decides once, as it maps the window. A window of its own size elsewhere
// (the quick editor, a pin) that the person may resize goes to the compositor
// pinned to its size, so it floats there too, and is given its own size hints
// once the compositor has mapped it, which it shows by activating the window.

#include <gtk/gtk.h>

namespace velmora::shell::linux_platform {

// Marks `widget` to be pinned to its size until its first activation; the
// caller pins it (min = max) and sets its own hints through `keep_hints`.
void pin_until_mapped(GtkWidget* widget);

// True while `widget` waits for its first activation.
bool pinned_until_mapped(GtkWidget* widget);

// While `widget` waits, keeps `hints` for its activation and answers true;
// otherwise false, and the caller sets them itself.
bool keep_hints(GtkWidget* widget, const GdkGeometry& hints, GdkWindowHints mask);

// Gives `widget` its own hints now, where it still waits: a mapped window
// that the desktop did not activate (a pin zoomed by the wheel) resizes.
void release_pin(GtkWidget* widget);

}  // namespace velmora::shell::linux_platform
