#pragma once
// The main thread's loop. It runs for the life of the process and only serves
// work posted to it; the process ends from the work thread.

#include <functional>

#include "cli/run_mode.h"

namespace velmora::native::cli {

// Prepares the loop for `mode`, calls `start_work` (which must hand the work to
// another thread and return), then runs the loop. Never returns.
using MainLoop = void (*)(RunMode mode, const std::function<void()>& start_work);

// GTK for the accessory mode when a display opens, else a plain GLib loop.
[[noreturn]] void run_main_loop(RunMode mode, const std::function<void()>& start_work);

// A plain GLib loop whatever the mode, for programs that never run a command
// of the accessory mode and so need not load GTK.
[[noreturn]] void run_glib_main_loop(RunMode mode, const std::function<void()>& start_work);

}  // namespace velmora::native::cli
