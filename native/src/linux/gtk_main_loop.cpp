#include <gtk/gtk.h>

#include <cstdlib>

#include "linux/gtk_main_loop.h"
#include "linux/glib_main_loop.h"

namespace velmora::native::linux_platform {

void run_gtk_main_loop(protocol::RunMode mode, const std::function<void()>& start_work) {
  // The helper's windows are drawn with Cairo. Without this GDK looks for GL
  // visuals when it opens the display, which loads Mesa and LLVM and costs a
  // recording's start about a tenth of a second.
  ::setenv("GDK_GL", "disable", 0);
  // Without a display the accessory mode falls back to the plain loop, so that
  // translate-text still works on a headless machine.
  if (mode == protocol::RunMode::accessory && gtk_init_check(nullptr, nullptr)) {
    start_work();
    gtk_main();
    // gtk_main is never quit; the work thread ends the process.
    std::abort();
  }
  run_glib_main_loop(mode, start_work);
}

}  // namespace velmora::native::linux_platform
