#pragma once
// The main loop of the programs that never show a window.

#include <functional>

#include "protocol/run_mode.h"

namespace velmora::native::linux_platform {

// A plain GLib loop whatever the mode, for programs that never run a command
// of the accessory mode and so need not load GTK.
[[noreturn]] void run_glib_main_loop(protocol::RunMode mode, const std::function<void()>& start_work);

}  // namespace velmora::native::linux_platform
