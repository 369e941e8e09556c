#include "shell/linux/web_engine_warmup.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <mutex>

#include "core/library_calls.h"
#include "shell/linux/web_view_library.h"

namespace velmora::shell {
namespace {

#define VELMORA_EGL_CALLS(X) X(eglGetProcAddress) X(eglInitialize)
// Opened by name, as WebKit opens it, so a start without a web view links no EGL.
VELMORA_LIBRARY_CALLS(EglCalls, egl_library, VELMORA_EGL_CALLS, "libEGL.so.1")

// A display of no window system, initialised and kept: the driver it loads is
// the file WebKit's display loads, and it stays mapped while one display
// holds it.
void load_graphics_driver() {
  const EglCalls* egl = egl_library();
  if (egl == nullptr) return;
  auto platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(egl->eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (platform_display == nullptr) return;
  EGLDisplay display = platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return;
  EGLint major = 0, minor = 0;
  (void)egl->eglInitialize(display, &major, &minor);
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
