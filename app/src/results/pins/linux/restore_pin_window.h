#pragma once
// Pin windows on the desktop: a restored pin takes the pointer again and is
// fully opaque, whatever a click-through or fade left behind.

namespace velmora::shell {
class WebWindow;
}

namespace velmora::results::pins::linux_platform {

// Main thread. False when the window has no native window yet.
bool restore_pin_window(shell::WebWindow& window);

}  // namespace velmora::results::pins::linux_platform
