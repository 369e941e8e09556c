// Releasing a web view's camera or microphone. WebKitGTK's capture-state
// setters take no completion callback: the state has changed when they return.
// Main thread only.

#include <webkit2/webkit2.h>

#include "shell/main_thread.h"
#include "shell/media_capture_shell.h"

namespace velmora::shell {

void stop_web_view_capture(WebKitWebView* view, MediaCapture device) {
  main_thread::assert_current();
  if (device == MediaCapture::camera)
    webkit_web_view_set_camera_capture_state(view, WEBKIT_MEDIA_CAPTURE_STATE_NONE);
  else
    webkit_web_view_set_microphone_capture_state(view, WEBKIT_MEDIA_CAPTURE_STATE_NONE);
}

}  // namespace velmora::shell
