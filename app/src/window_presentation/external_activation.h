#pragma once
// Hands the active window to another application, for capture tools that act on
// another application's window.

#include <cstdint>
#include <future>

namespace velmora::window_presentation {

// Any thread. Resolves true when a top-level window of `pid` was activated; false
// when it has none, there is no window manager, or the main thread never ran it.
std::future<bool> activate_external_application(std::uint32_t pid);

}  // namespace velmora::window_presentation
