#pragma once
// Runs work on the main thread's loop from the work thread.

#include <functional>

namespace velmora::native::cli {

// Blocks the calling (work) thread until `work` has run on the main loop. Must
// not be called from the main thread itself.
void run_on_main_thread(std::function<void()> work);

}  // namespace velmora::native::cli
