#include "shell/linux/web_engine_warmup.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include <mutex>

#include "shell/linux/web_view_library.h"

namespace velmora::shell {
namespace {

// A display of no window system, initialised and kept: the driver it loads is
// the file WebKit's display loads, and it stays mapped while one display
// holds it. Opened by name, as WebKit is, so a start without a web view links
// no EGL.
void load_graphics_driver() {
  void* egl = ::dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (egl == nullptr) return;
  auto get_proc = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(::dlsym(egl, "eglGetProcAddress"));
  auto initialize = reinterpret_cast<PFNEGLINITIALIZEPROC>(::dlsym(egl, "eglInitialize"));
  if (get_proc == nullptr || initialize == nullptr) return;
  auto platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(get_proc("eglGetPlatformDisplayEXT"));
  if (platform_display == nullptr) return;
  EGLDisplay display = platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return;
  EGLint major = 0, minor = 0;
  (void)initialize(display, &major, &minor);
}

}  // namespace

void warm_web_engine() {
  static std::once_flag once;
  std::call_once(once, [] {
    (void)open_web_view_library();
    load_graphics_driver();
  });
}

}  // namespace velmora::shell
