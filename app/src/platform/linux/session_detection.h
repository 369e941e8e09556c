#pragma once
// The session this process runs in, from its variables and the X server's own
// signs of being Xwayland (core/session_kind's rule).

#include "platform/session_capabilities.h"

namespace velmora::platform::linux {

// Opens the X display briefly; a display that cannot be reached leaves the
// decision to the variables alone.
SessionCapabilities detect_session();

}  // namespace velmora::platform::linux
