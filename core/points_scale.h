#pragma once
// How both programs read an X11 screen's scale, root pixels per point, so the
// helper's listing and the main application's overlays always agree. Xft.dpi
// / 96 where the resource database holds a usable DPI: the desktops that double
// every window (GNOME, KDE Plasma) write 192 there. Else the whole window scale
// GTK programs are started with (GDK_SCALE), as a desktop that sets only that
// draws every GTK window, ours too, doubled. Else 1.

#include <optional>
#include <string_view>

namespace velmora::core {

// `gdk_scale` is GDK_SCALE's text, empty when unset; only a whole number from 1
// counts.
double x11_points_scale(std::optional<double> xft_dpi, std::string_view gdk_scale);

// The same with GDK_SCALE read from this process's environment.
double x11_points_scale(std::optional<double> xft_dpi);

}  // namespace velmora::core
