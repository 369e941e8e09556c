/*
 * Takes the first usable source of the scale, the DPI before GDK_SCALE, and falls back to 1.
 */
#include "core/points_scale.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace velmora::core {

double x11_points_scale(std::optional<double> xft_dpi, std::string_view gdk_scale) {
  // A DPI of 144 gives 1.5.
  if (xft_dpi && std::isfinite(*xft_dpi) && *xft_dpi > 0) return *xft_dpi / 96.0;
  int whole = 0;
  auto [end, error] = std::from_chars(gdk_scale.data(), gdk_scale.data() + gdk_scale.size(), whole);
  // The whole text must be consumed, so "2" counts while "2.5" and "2x" do not; nor does anything
  // above 16.
  if (error == std::errc{} && end == gdk_scale.data() + gdk_scale.size() && whole >= 1 && whole <= 16) return whole;
  return 1.0;
}

double x11_points_scale(std::optional<double> xft_dpi) {
  const char* gdk_scale = std::getenv("GDK_SCALE");
  return x11_points_scale(xft_dpi, gdk_scale ? std::string_view(gdk_scale) : std::string_view());
}

}  // namespace velmora::core
