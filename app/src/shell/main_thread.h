#pragma once
// The GTK main thread: every window, web view, menu and tray call happens there.
// Other threads hand work to it with post().

#include <functional>
#include <source_location>

namespace velmora::shell::main_thread {

// Called once, on the thread that will run the GTK main loop.
void adopt_current_thread();
bool is_current();
// GTK-only entry points begin with this; it aborts on a wrong-thread call, which
// would otherwise corrupt GTK state silently.
void assert_current();

// Runs `task` on the main loop: at once when called on the main thread, else
// from the loop's next iteration. Tasks posted from one thread run in posting order.
// The main-loop watchdog names a slow task by the place that posted it.
void post(std::function<void()> task, std::source_location from = std::source_location::current());

}  // namespace velmora::shell::main_thread
