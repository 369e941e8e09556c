#pragma once
// Hands the active window to another application, for capture tools that act on
// another application's window.

#include <cstdint>
#include <future>

namespace velmora::shell::window_presentation {

// Any thread but the main one: it waits for the X server, on a connection of its
// own, and answers a ready future. True when a top-level window of `pid` was
// activated; false when it has none or there is no window manager.
std::future<bool> activate_external_application(std::uint32_t pid);

}  // namespace velmora::shell::window_presentation
