#pragma once
// The application icon's artwork as compiled in: one PNG per size, rendered at
// build time from app/desktop/velmora.svg (cmake/app_icon.cmake). Windows, the
// tray and the installed icon theme all show these same pictures.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace velmora::shell::app_icon {

struct IconPng {
  int size;  // width and height in pixels
  std::span<const unsigned char> bytes;
};

// Every embedded size, smallest first.
std::span<const IconPng> embedded_pngs();

// The sizes every window carries as its icon. Larger pictures come from the
// installed theme: a 512-pixel icon would put a megabyte on each window,
// capture overlays included.
inline constexpr std::array<int, 6> kWindowIconSizes{16, 24, 32, 48, 64, 128};

// Straight (not premultiplied) RGBA rows of the artwork at `size`; empty when
// that size is not embedded.
std::vector<std::uint8_t> rgba(int size);

}  // namespace velmora::shell::app_icon
