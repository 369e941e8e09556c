#pragma once
// Whether the Wayland compositor of this session offers wlr-data-control, the
// protocol that lets a client without a focused surface own the clipboard
// (sway and other wlroots compositors, KDE; not GNOME's mutter). Read from the
// registry of a connection of its own, opened and closed here. Blocks for at
// most `wait`: never on the main thread.

#include <chrono>
#include <string_view>

namespace velmora::shell::linux_platform {

inline constexpr std::string_view kDataControlGlobal = "zwlr_data_control_manager_v1";

// False where no compositor answers (no WAYLAND_DISPLAY, a dead socket) or it
// does not answer the registry's round trip within `wait`.
bool compositor_offers_data_control(std::chrono::milliseconds wait = std::chrono::seconds(2));

}  // namespace velmora::shell::linux_platform
