#include <glib.h>

#include <cstdlib>

#include "linux/glib_main_loop.h"

namespace velmora::native::linux_platform {

void run_glib_main_loop(protocol::RunMode, const std::function<void()>& start_work) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  start_work();
  g_main_loop_run(loop);
  // The loop is never quit; the work thread ends the process.
  std::abort();
}

}  // namespace velmora::native::linux_platform
