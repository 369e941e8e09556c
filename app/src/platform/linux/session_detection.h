#pragma once
// The session this process runs in, from its variables and the X server's own
// signs of being Xwayland (core/session_kind's rule).

#include "platform/session_capabilities.h"

namespace velmora::platform::linux {

// Opens the X display briefly. Where none can be reached, a session the
// variables call Wayland is one; any other is taken for X11.
SessionCapabilities detect_session();

}  // namespace velmora::platform::linux
