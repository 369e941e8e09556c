#include <glib.h>

#include <cstdlib>

#include "cli/main_loop.h"

namespace velmora::native::cli {

void run_glib_main_loop(RunMode, const std::function<void()>& start_work) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  start_work();
  g_main_loop_run(loop);
  // The loop is never quit; the work thread ends the process.
  std::abort();
}

}  // namespace velmora::native::cli
