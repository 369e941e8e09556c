#include <gtk/gtk.h>

#include <cstdlib>

#include "cli/main_loop.h"

namespace velmora::native::cli {

void run_main_loop(RunMode mode, const std::function<void()>& start_work) {
  // Without a display the accessory mode falls back to the plain loop, so that
  // translate-text still works on a headless machine.
  if (mode == RunMode::accessory && gtk_init_check(nullptr, nullptr)) {
    start_work();
    gtk_main();
  } else {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    start_work();
    g_main_loop_run(loop);
  }
  // Neither loop is ever quit; the work thread ends the process.
  std::abort();
}

}  // namespace velmora::native::cli
