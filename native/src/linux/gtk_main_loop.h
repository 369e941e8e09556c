#pragma once
// The main loop of the programs whose commands show windows.

#include <functional>

#include "protocol/run_mode.h"

namespace velmora::native::linux_platform {

// GTK for the accessory mode when a display opens, else a plain GLib loop.
[[noreturn]] void run_gtk_main_loop(protocol::RunMode mode, const std::function<void()>& start_work);

}  // namespace velmora::native::linux_platform
