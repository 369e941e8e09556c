#pragma once
// Where the helper keeps a Wayland desktop's grant of the screen between
// recordings: the ScreenCast portal's restore token, in
// $XDG_STATE_HOME/velmora/screencast-grant (~/.local/state without the
// variable), readable by its user alone. The token stands for the person's
// choice, so a later recording starts without asking again.

#include <string>

namespace velmora::native::linux_platform {

// Empty when none was kept or it cannot be read.
std::string read_screen_grant();
// Replaces the kept token, whole or not at all; a failure is only logged, the
// next recording then asks again.
void keep_screen_grant(const std::string& token);

}  // namespace velmora::native::linux_platform
