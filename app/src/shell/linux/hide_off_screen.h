#pragma once
// A page's hide that answers once the window is off the screen, frame and all
// (x11_frame_watch.h), so that what the page does next, such as freezing the
// screen for a capture, never sees it.

#include <functional>
#include <string>

namespace velmora::shell {
class Application;
}

namespace velmora::shell::linux_platform {

// On the main thread: hides the window of `label` and calls `done` once the
// window manager has unmapped its frame, or after a second; at once where the
// window is not a mapped X11 window. `done` may run on a blocking-pool thread.
void hide_off_screen(Application& app, const std::string& label, std::function<void()> done);

}  // namespace velmora::shell::linux_platform
