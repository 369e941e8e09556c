#pragma once
// The main thread's loop. It runs for the life of the process and only serves
// work posted to it; the process ends from the work thread.

#include <functional>

#include "cli/run_mode.h"

namespace velmora::native::cli {

// Prepares the loop for `mode`, calls `start_work` (which must hand the work to
// another thread and return), then runs the loop. Never returns.
[[noreturn]] void run_main_loop(RunMode mode, const std::function<void()>& start_work);

}  // namespace velmora::native::cli
