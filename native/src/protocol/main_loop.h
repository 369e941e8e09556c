#pragma once
// The main thread's loop. It runs for the life of the process and only serves
// work posted to it; the process ends from the work thread.

#include <functional>

#include "protocol/run_mode.h"

namespace velmora::native::protocol {

// Prepares the loop for `mode`, calls `start_work` (which must hand the work to
// another thread and return), then runs the loop. Never returns. The loops
// themselves are linux_platform::run_gtk_main_loop and run_glib_main_loop.
using MainLoop = void (*)(RunMode mode, const std::function<void()>& start_work);

}  // namespace velmora::native::protocol
